// The M3U8 playlists of HLS: the media playlist of a stream (the few tags the live reader needs
// and the segment URLs in playlist order) and the master playlist that lists a stream's variants.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct HlsMediaPlaylist {
  int version = 0;
  uint64_t mediaSequence = 0;  // of the first segment; any value up to 2^64-1
  int discontinuitySequence = 0;
  int targetDuration = -1;  // seconds; -1 when the playlist gives none
  bool endList = false;     // "#EXT-X-ENDLIST" came: the playlist is whole and will not change
  std::vector<std::string> segmentUrls;
};

// One variant of a master playlist.
struct HlsVariant {
  std::string url;         // absolute
  uint64_t bandwidth = 0;  // bits per second; 0 when the tag names none
};

// Fills `playlist` from a media-playlist body. Lines end at a line feed and nothing is trimmed:
// a first line other than exactly "#EXTM3U" (a carriage return included) is refused, as is a
// numeric tag without a number. A segment line beginning with "http" is taken as it stands; one
// beginning with "/" is a path on the host of `baseUrl`, "//" a host of its scheme; any other
// line is joined to `baseUrl` with "/". "#EXT-X-ENDLIST" ends parsing with success. A media
// sequence that is negative or beyond 2^64-1 is refused.
bool HlsParseMediaPlaylist(std::string_view body, const std::string& baseUrl, HlsMediaPlaylist& playlist);

// Whether the body is a master playlist: its first line is exactly "#EXTM3U" and it holds an
// "#EXT-X-STREAM-INF:" tag. `variants` gets, in playlist order, the address line after each such
// tag resolved against `playlistUrl` (the master's own address, HlsResolveUrl); a variant whose
// address does not resolve to an http or https URL is left out, so a master read from a file
// (whose address is no URL) keeps only its absolute variants.
bool HlsParseMasterPlaylist(std::string_view body, const std::string& playlistUrl, std::vector<HlsVariant>& variants);

// The reference resolved against an absolute http or https URL as a browser resolves a link
// (RFC 3986: "a.m3u8", "../a.m3u8", "/a.m3u8", "//host/a.m3u8", "?q", an absolute URL), the
// fragment dropped. Empty when the result would be no http or https URL (a relative reference
// against a base that is no such URL, a card path).
std::string HlsResolveUrl(const std::string& base, std::string_view reference);
