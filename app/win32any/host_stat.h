// What the device's system reports about one file or folder, read from the host: attribute
// bits, size and the three times as system file times (100 ns units since 1601).
#pragma once

#include "platform/wince/devices.h"
#include "platform/wince/wintypes.h"

#include <cstdint>
#include <string>

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
// A symbolic link, described itself.
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

struct HostStat {
  DWORD attributes;         // FILE_ATTRIBUTE_* bits
  uint64_t size;            // 0 for a folder
  uint64_t creationTime;    // the modification time where the host keeps no birth time
  uint64_t lastAccessTime;
  uint64_t lastWriteTime;
};

// Fills `info` for a host path; a symbolic link is described itself unless `followLinks`.
// False with errno set when the path cannot be examined.
bool io_stat_host(const std::string& hostPath, bool followLinks, HostStat& info);

// The same for an entry of an open host folder, which spares the system the path's lookup.
bool io_stat_host_at(int folderFd, const std::string& name, bool followLinks, HostStat& info);
