// The device's file system on a Linux host. VOCAMOR_ROOT names a host folder that stands
// for the device's root: "/Internal Card/RUNTIME/books2.db" (or with backslashes) is
// "$VOCAMOR_ROOT/Internal Card/RUNTIME/books2.db", and every other storage root (external
// card, USB disks, CD) is a folder directly under it. Only the file layer and the platform
// layer translate paths; everything else keeps device paths. Device paths come from cards,
// playlists and servers, so every translation is confined here, once: a path that would
// climb above where it starts is refused.
#pragma once

#include <string>
#include <string_view>

// The host folder standing for the device root (VOCAMOR_ROOT, else the current folder),
// without a trailing "/".
std::string devroot_root();

// Replaces the root for tests and the simulator; an empty folder returns to VOCAMOR_ROOT.
void devroot_set_root(const std::string& hostFolder);

// A UTF-8 device path with "/" as its only separator, empty and "." components dropped and
// each ".." taking back the component before it; an absolute path stays absolute and a
// trailing separator is kept. False when a ".." would climb above the device root (or above
// the start of a relative path).
bool devroot_resolve(std::string_view devicePath, std::string& resolved);

// The host path of a UTF-8 device path: the resolved path, placed under the root when it is
// absolute and left relative otherwise. False, with `hostPath` untouched, when the path is
// refused by devroot_resolve.
bool devroot_join(std::string_view devicePath, std::string& hostPath);

// devroot_join for callers that open what they are given: the host path, or an empty path
// (which opens nothing) when the device path is refused.
std::string devroot_host_path(std::string_view devicePath);
