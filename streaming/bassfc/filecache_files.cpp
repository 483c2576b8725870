// The cache's free functions on the cache files of a URL, and the file helpers of the unit.
#include "streaming/bassfc/FileCache.h"

#include "app/log/sdlog.h"
#include "app/win32any/io_path.h"
#include "streaming/bassfc/filecache_info.h"
#include "streaming/bassfc/filecache_internal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

FILE* fc_fopen(const std::string& devicePath, const char* mode)
{
  std::string host;
  if (!io_host_path(devicePath, host)) {
    // The path never reached the system here, so errno is set by hand; callers can report it just
    // as after a failed fopen.
    errno = ENOENT;
    return nullptr;
  }
  return std::fopen(host.c_str(), mode);
}

int64_t fc_file_length(const std::string& devicePath)
{
  std::string host;
  struct stat info {};
  // A directory or device also gives -1, since the size of such an entry is no file length.
  if (!io_host_path(devicePath, host) || ::stat(host.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return static_cast<int64_t>(info.st_size);
}

bool FileCacheIsUrlComplete(const char* url)
{
  bool complete = false;
  uint32_t size = 0;
  uint32_t present = 0;
  return url != nullptr && FileCache::queryCacheInfo(url, &complete, &size, &present) && complete;
}

uint32_t FileCacheGetUrlBytesLoaded(const char* url, uint32_t size)
{
  if (url == nullptr) return 0;
  std::unique_ptr<FileCache> cache;
  try {
    // The constructor may throw; the caller sees that as 0 bytes loaded, the same answer as for a
    // URL without a readable record.
    cache = std::make_unique<FileCache>(url, 0);
  } catch (const std::exception& error) {
    std::printf("%s\n", error.what());
    return 0;
  }
  return cache->loadCacheInfo() ? cache->getBytesLoaded2(size) : 0;
}

// Copies in blocks of one piece. The target is truncated on opening and is left behind, possibly
// partial, when the copy fails.
bool FileCacheCopyToFile(const char* source, const char* target)
{
  if (source == nullptr || target == nullptr) return false;
  std::vector<char> block;
  try {
    block.resize(FC_PIECE_SIZE);
  } catch (const std::bad_alloc&) {
    return false;
  }
  FILE* in = fc_fopen(source, "rb");
  if (in == nullptr) return false;
  FILE* out = fc_fopen(target, "wb+");
  if (out == nullptr) {
    // fclose may overwrite errno, and the caller should see why the target did not open.
    const int saved = errno;
    std::fclose(in);
    errno = saved;
    return false;
  }
  bool ok = true;
  for (;;) {
    const size_t got = std::fread(block.data(), 1, block.size(), in);
    // A count of 0 means end of file or a read error; ferror tells them apart after the loop.
    if (got == 0) break;
    if (std::fwrite(block.data(), 1, got, out) != got) {
      ok = false;
      break;
    }
  }
  if (std::ferror(in)) ok = false;
  const int saved = errno;
  std::fclose(in);
  // Buffered bytes reach the disk at fclose, so a full disk may show up at this point and not in
  // fwrite.
  if (std::fclose(out) != 0) ok = false;
  if (!ok && errno == 0) errno = saved ? saved : EIO;
  return ok;
}

bool CreateFileOfSize(const char* path, uint64_t size)
{
  if (path == nullptr) return false;
  std::string host;
  if (!io_host_path(path, host)) {
    errno = ENOENT;
    return false;
  }
  // Without O_TRUNC an existing file keeps its bytes up to the new length; ftruncate cuts it or
  // extends it with zeros.
  const int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // A length of 0 counts as failure, as the device's file pointer test has it.
  bool ok = size != 0 && ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  if (size == 0) errno = EINVAL;
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return ok;
}
