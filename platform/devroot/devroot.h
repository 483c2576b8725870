// The device's file system on a Linux host. VOCAMOR_ROOT names a host folder that stands
// for the device's root: "/Internal Card/RUNTIME/books2.db" (or with backslashes) is
// "$VOCAMOR_ROOT/Internal Card/RUNTIME/books2.db", and every other storage root (external
// card, USB disks, CD) is a folder directly under it. Only the file layer and the platform
// layer translate paths; everything else keeps device paths.
#pragma once

#include <string>
#include <string_view>

// The host folder standing for the device root (VOCAMOR_ROOT, else the current folder),
// without a trailing "/".
std::string devroot_root();

// Replaces the root for tests and the simulator; an empty folder returns to VOCAMOR_ROOT.
void devroot_set_root(const std::string& hostFolder);

// Host path of a device path given in UTF-8. Both "/" and "\" separate components; an
// absolute device path is placed under the root, a relative one stays relative.
std::string devroot_host_path(std::string_view devicePath);
