#include "app/win32any/win_files.h"

#include "app/win32any/durable_files.h"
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

// Copies into a new file beside the target that takes the target's name once it is whole and on
// the medium (io_write_host_file_durable).
bool copyIntoPlace(int in, mode_t mode, const std::string& hostTarget, bool replace)
{
  return io_write_host_file_durable(hostTarget, replace, [&](int out) {
    return copyBytes(in, out, hostTarget) && (::fchmod(out, mode) == 0 || fail(hostTarget));
  });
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
    copied = copyIntoPlace(in, status.st_mode & 07777, hostTarget, !failIfExists);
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
  const int moved = io_rename_host_no_replace(hostSource, hostTarget);
  if (moved == 0) return TRUE;
  if (errno == EEXIST) {
    io_set_error(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (errno != EXDEV) return resultOf(-1, hostSource);
  // Another medium: a file moves by copying, a folder cannot move.
  struct stat status {};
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
  if (::mkdir(hostPath.c_str(), 0777) != 0) return resultOf(-1, hostPath);
  // A folder that files the user is told about go into is itself named on the medium.
  io_sync_host_parent(hostPath, "CreateDirectoryA");
  return TRUE;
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
