// The download playlist of a DAISY Online book: a GUID line that names the book by the MD5 of
// the rest, the title line, the code-page line and one line per MP3 resource.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DaisyContentResource;

// Whether a resource is a playlist line: an http or https URI ending in ".mp3" (any letter
// case) without control characters, which would break the line-based format.
bool daisy_resource_listed(const std::string& uri);

// The playlist after its GUID line; `size` gets the bytes of every resource, listed or not.
std::string daisy_playlist_body(const std::string& title, const std::vector<DaisyContentResource>& resources,
                                int32_t& size);

// The GUID line of a body (ended by a line feed) and the body's 32-digit guid.
std::string daisy_playlist_guid_line(const std::string& body, std::string& guid);
