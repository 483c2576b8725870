/*
 * Asks Linux statx about one entry and translates the answer into the device's attribute bits,
 * size and 100 ns times. The plain path form passes AT_FDCWD to the folder form, so both share one
 * translation. The caller's record is written only after statx succeeds.
 */
#include "app/win32any/host_stat.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr uint64_t kEpochDifference = 11644473600ull;

uint64_t fileTimeOf(const struct statx_timestamp& time)
{
  // An earlier time would make the sum negative, and the unsigned cast would turn it into a huge
  // date. 1970-01-01 gives 116444736000000000.
  if (time.tv_sec < -static_cast<int64_t>(kEpochDifference)) return 0;
  return (static_cast<uint64_t>(time.tv_sec + static_cast<int64_t>(kEpochDifference))) *
             10000000ull +
         time.tv_nsec / 100;
}

}  // namespace

bool io_stat_host(const std::string& hostPath, bool followLinks, HostStat& info)
{
  return io_stat_host_at(AT_FDCWD, hostPath, followLinks, info);
}

bool io_stat_host_at(int folderFd, const std::string& name, bool followLinks, HostStat& info)
{
  struct statx status {};
  const int flags = followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
  if (::statx(folderFd, name.c_str(), flags, STATX_BASIC_STATS | STATX_BTIME, &status) != 0) {
    return false;
  }
  const bool folder = S_ISDIR(status.stx_mode);
  info.attributes = 0;
  if (folder) info.attributes |= FILE_ATTRIBUTE_DIRECTORY;
  if ((status.stx_mode & S_IWUSR) == 0) info.attributes |= FILE_ATTRIBUTE_READONLY;
  if (S_ISLNK(status.stx_mode)) info.attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
  if (info.attributes == 0) info.attributes = FILE_ATTRIBUTE_NORMAL;
  info.size = folder ? 0 : status.stx_size;
  info.lastAccessTime = fileTimeOf(status.stx_atime);
  info.lastWriteTime = fileTimeOf(status.stx_mtime);
  // The mask tells whether the host supplied a birth time; unchecked, a missing one would read as
  // 1970.
  info.creationTime = (status.stx_mask & STATX_BTIME) != 0 ? fileTimeOf(status.stx_btime)
                                                            : info.lastWriteTime;
  return true;
}
