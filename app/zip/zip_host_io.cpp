#include "app/zip/zip_host_io.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The reader asks for headers a few bytes at a time; a larger buffer keeps that off the system.
constexpr size_t kReadBuffer = 64 * 1024;

voidpf openHost(voidpf, const void* path, int mode)
{
  if (path == nullptr || (mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) {
    return nullptr;
  }
  // Non-blocking, so that opening a FIFO returns at once and is refused below.
  const int fd = ::open(static_cast<const char*>(path), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) {
    ::close(fd);
    return nullptr;
  }
  std::setvbuf(file, nullptr, _IOFBF, kReadBuffer);
  return file;
}

uLong readHost(voidpf, voidpf stream, void* buffer, uLong size)
{
  return static_cast<uLong>(std::fread(buffer, 1, size, static_cast<std::FILE*>(stream)));
}

uLong writeHost(voidpf, voidpf, const void*, uLong)
{
  return 0;
}

ZPOS64_T tellHost(voidpf, voidpf stream)
{
  const off_t position = ::ftello(static_cast<std::FILE*>(stream));
  return position < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(position);
}

long seekHost(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
  int whence = SEEK_SET;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: whence = SEEK_SET; break;
    case ZLIB_FILEFUNC_SEEK_CUR: whence = SEEK_CUR; break;
    case ZLIB_FILEFUNC_SEEK_END: whence = SEEK_END; break;
    default: return -1;
  }
  // Offsets come from the archive's own records; one beyond what off_t holds is refused.
  if (offset > static_cast<ZPOS64_T>(INT64_MAX)) return -1;
  return ::fseeko(static_cast<std::FILE*>(stream), static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
}

int closeHost(voidpf, voidpf stream)
{
  return std::fclose(static_cast<std::FILE*>(stream));
}

int errorHost(voidpf, voidpf stream)
{
  return std::ferror(static_cast<std::FILE*>(stream));
}

}  // namespace

void zip_fill_host_file_functions(zlib_filefunc64_def* functions)
{
  functions->zopen64_file = openHost;
  functions->zread_file = readHost;
  functions->zwrite_file = writeHost;
  functions->ztell64_file = tellHost;
  functions->zseek64_file = seekHost;
  functions->zclose_file = closeHost;
  functions->zerror_file = errorHost;
  functions->opaque = nullptr;
}
