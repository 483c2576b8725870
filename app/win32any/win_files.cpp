#include "app/win32any/win_files.h"

#include "app/win32any/host_error.h"
#include "app/win32any/io_path.h"
#include "platform/wince/lasterror.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr DWORD ERROR_DIRECTORY = 267;
constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;

bool fail(const std::string& hostPath)
{
  io_set_errno_error(errno, hostPath);
  return false;
}

// The result of a host call that returns 0 on success, with the failure recorded.
BOOL resultOf(int returned, const std::string& hostPath)
{
  if (returned == 0) return TRUE;
  io_set_errno_error(errno, hostPath);
  return FALSE;
}

bool copyBytes(int in, int out, const std::string& hostTarget)
{
  // The kernel copies without a trip through the program where the file system allows it;
  // the loop below takes over where it does not, from the offsets reached.
  for (;;) {
    const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, size_t{1} << 30, 0);
    if (copied > 0) continue;
    if (copied == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return fail(hostTarget);
    break;
  }
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(hostTarget);
    if (got == 0) return true;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(out, buffer + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return fail(hostTarget);
      done += put;
    }
  }
}

// Writes into a new file beside the target and renames it over the target at the end, so
// that a failed copy never costs the file it was to replace.
bool copyReplacing(int in, mode_t mode, const std::string& hostTarget)
{
  std::string temporary = hostTarget + ".~cpXXXXXX";
  const int out = ::mkstemp(temporary.data());
  if (out < 0) return fail(hostTarget);
  bool copied = copyBytes(in, out, hostTarget) && (::fchmod(out, mode) == 0 || fail(hostTarget));
  if (::close(out) != 0 && copied) copied = fail(hostTarget);
  if (copied && ::rename(temporary.c_str(), hostTarget.c_str()) != 0) copied = fail(hostTarget);
  if (!copied) ::unlink(temporary.c_str());
  return copied;
}

bool copyNew(int in, mode_t mode, const std::string& hostTarget)
{
  const int out = ::open(hostTarget.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (out < 0) {
    if (errno != EEXIST) return fail(hostTarget);
    io_set_error(ERROR_FILE_EXISTS);
    return false;
  }
  bool copied = copyBytes(in, out, hostTarget);
  if (::close(out) != 0 && copied) copied = fail(hostTarget);
  if (!copied) ::unlink(hostTarget.c_str());
  return copied;
}

bool copyHostFile(const std::string& hostSource, const std::string& hostTarget, bool failIfExists)
{
  const int in = ::open(hostSource.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return fail(hostSource);
  struct stat status {};
  bool copied = false;
  if (::fstat(in, &status) != 0) {
    fail(hostSource);
  } else if (!S_ISREG(status.st_mode)) {
    io_set_error(ERROR_ACCESS_DENIED);
  } else {
    const mode_t mode = status.st_mode & 07777;
    copied = failIfExists ? copyNew(in, mode, hostTarget) : copyReplacing(in, mode, hostTarget);
  }
  ::close(in);
  return copied;
}

bool hostPaths(const char* source, const char* target, std::string& hostSource,
               std::string& hostTarget)
{
  return io_host_path(source, hostSource) && io_host_path(target, hostTarget);
}

}  // namespace

BOOL win_copy_file_a(const char* source, const char* target, BOOL failIfExists)
{
  std::string hostSource;
  std::string hostTarget;
  if (!hostPaths(source, target, hostSource, hostTarget)) return FALSE;
  return copyHostFile(hostSource, hostTarget, failIfExists != FALSE) ? TRUE : FALSE;
}

BOOL win_move_file_a(const char* source, const char* target)
{
  std::string hostSource;
  std::string hostTarget;
  if (!hostPaths(source, target, hostSource, hostTarget)) return FALSE;
  int moved = ::renameat2(AT_FDCWD, hostSource.c_str(), AT_FDCWD, hostTarget.c_str(),
                          RENAME_NOREPLACE);
  struct stat status {};
  if (moved != 0 && errno == EINVAL && ::lstat(hostTarget.c_str(), &status) != 0) {
    // A file system without the no-replace rename; the target was just seen to be absent.
    moved = ::rename(hostSource.c_str(), hostTarget.c_str());
  } else if (moved != 0 && errno == EINVAL) {
    io_set_error(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (moved == 0) return TRUE;
  if (errno != EXDEV) return resultOf(-1, errno == EEXIST ? hostTarget : hostSource);
  // Another medium: a file moves by copying, a folder cannot move.
  if (::lstat(hostSource.c_str(), &status) != 0) return resultOf(-1, hostSource);
  if (!S_ISREG(status.st_mode)) {
    io_set_error(ERROR_NOT_SAME_DEVICE);
    return FALSE;
  }
  if (!copyHostFile(hostSource, hostTarget, true)) {
    if (GetLastError() == ERROR_FILE_EXISTS) io_set_error(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  return resultOf(::unlink(hostSource.c_str()), hostSource);
}

BOOL win_delete_file_a(const char* path)
{
  std::string hostPath;
  // Most deletions name the file as it is written; only a miss needs the look-up.
  if (io_host_path_as_written(path, hostPath) && ::unlink(hostPath.c_str()) == 0) return TRUE;
  if (!io_host_path(path, hostPath)) return FALSE;
  return resultOf(::unlink(hostPath.c_str()), hostPath);
}

BOOL win_set_normal_attributes_a(const char* path)
{
  std::string hostPath;
  if (!io_host_path(path, hostPath)) return FALSE;
  struct stat status {};
  if (::stat(hostPath.c_str(), &status) != 0) return resultOf(-1, hostPath);
  return resultOf(::chmod(hostPath.c_str(), (status.st_mode & 07777) | S_IWUSR), hostPath);
}

BOOL win_remove_directory_a(const char* path)
{
  std::string hostPath;
  if (!io_host_path(path, hostPath)) return FALSE;
  if (::rmdir(hostPath.c_str()) == 0) return TRUE;
  const int error = errno;
  struct stat status {};
  if (error == ENOTEMPTY || error == EEXIST) {
    io_set_error(ERROR_DIR_NOT_EMPTY);
  } else if (error == ENOTDIR && ::lstat(hostPath.c_str(), &status) == 0) {
    io_set_error(ERROR_DIRECTORY);
  } else {
    io_set_errno_error(error, hostPath);
  }
  return FALSE;
}

BOOL win_create_directory_a(const char* path)
{
  std::string hostPath;
  if (!io_host_path(path, hostPath)) return FALSE;
  return resultOf(::mkdir(hostPath.c_str(), 0777), hostPath);
}

bool win_path_exists(const std::string& path)
{
  return win_get_file_attributes_a(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

DWORD win_get_file_attributes_a(const char* path)
{
  std::string hostPath;
  if (!io_host_path(path, hostPath)) return INVALID_FILE_ATTRIBUTES;
  HostStat info {};
  if (!io_stat_host(hostPath, true, info)) {
    fail(hostPath);
    return INVALID_FILE_ATTRIBUTES;
  }
  return info.attributes;
}
