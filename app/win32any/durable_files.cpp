/*
 * Puts files on the medium so that they survive a power cut. The order is the same throughout:
 * sync the content, give the file its final name by a rename, then sync the folder that holds the
 * name. Functions taking device paths convert them to host paths first and share the helpers here.
 * Failures set the thread's last error, and each successful sync is told to one process-wide
 * observer.
 */
#include "app/win32any/durable_files.h"

#include "app/log/sdlog.h"
#include "app/win32any/host_error.h"
#include "app/win32any/io_path.h"
#include "app/win32any/io_report.h"
#include "app/win32any/win_files.h"
#include "platform/wince/lasterror.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Atomic because syncs on any thread read it while another may replace it.
std::atomic<IoSyncObserver> g_observer{nullptr};

std::string hostFolderOf(const std::string& hostPath)
{
  // A folder named with a trailing slash is held by the folder above it.
  size_t end = hostPath.size();
  while (end > 1 && hostPath[end - 1] == '/') --end;
  // The search starts before the trailing slashes: "/a/b/" gives "/a", "/a" gives "/", and a bare
  // name gives ".".
  const size_t slash = hostPath.find_last_of('/', end - 1);
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : hostPath.substr(0, slash);
}

int syncRetrying(int fd)
{
  int synced = 0;
  // A signal may interrupt fsync; that is no failure of the medium, so the call is repeated.
  do {
    synced = ::fsync(fd);
  } while (synced != 0 && errno == EINTR);
  return synced;
}

bool syncHostPath(const std::string& hostPath, bool folder)
{
  // O_DIRECTORY makes the open fail when the path is not a folder. A read-only descriptor is
  // enough for fsync.
  const int fd = ::open(hostPath.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) {
    io_set_errno_error(errno, hostPath);
    return false;
  }
  const bool synced = syncRetrying(fd) == 0;
  // Kept because close may overwrite errno.
  const int syncError = errno;
  ::close(fd);
  if (!synced) {
    io_set_errno_error(syncError, hostPath);
    return false;
  }
  io_notify_synced(hostPath, folder);
  return true;
}

// A new empty file beside `hostTarget` for its content to be written into: named after the
// target where the name leaves room, else under a short name of its own; -1 with errno set
// when none could be made.
int createTemporaryBeside(const std::string& hostTarget, std::string& temporary)
{
  // The file must lie in the target's folder, as a rename cannot cross file systems. The suffix
  // adds 10 characters, so a 250-byte name would exceed the usual limit of 255 and takes the short
  // form below.
  temporary = hostTarget + ".~cpXXXXXX";
  const int out = ::mkstemp(temporary.data());
  if (out >= 0 || errno != ENAMETOOLONG) return out;
  temporary = hostFolderOf(hostTarget) + "/.~cpXXXXXX";
  return ::mkstemp(temporary.data());
}

int reportMoveFailure(const std::string& source, int reportMode)
{
  return io_report_win32_error(source.c_str(), reportMode, nullptr, "MoveFileA", true);
}

}  // namespace

IoSyncObserver io_set_sync_observer(IoSyncObserver observer)
{
  // Hands back the former observer, so a caller can restore it.
  return g_observer.exchange(observer);
}

void io_notify_synced(const std::string& hostPath, bool folder)
{
  // Loaded once, so that a change to null between the test and the call cannot lead to a null
  // call.
  if (const IoSyncObserver observer = g_observer.load()) observer(hostPath, folder);
}

bool io_sync_host_fd(int fd, const std::string& hostPath)
{
  if (syncRetrying(fd) != 0) {
    io_set_errno_error(errno, hostPath);
    return false;
  }
  io_notify_synced(hostPath, false);
  return true;
}

bool io_sync_host_folder(const std::string& hostFolder)
{
  return syncHostPath(hostFolder, true);
}

void io_sync_host_parent(const std::string& hostPath, const char* function)
{
  const std::string folder = hostFolderOf(hostPath);
  if (io_sync_host_folder(folder)) return;
  sdlog_error("%s: sync of folder '%s' failed: %s", function, folder.c_str(), std::strerror(errno));
}

bool io_sync_file(const std::string& path)
{
  std::string hostPath;
  return io_host_path(path, hostPath) && syncHostPath(hostPath, false);
}

bool io_sync_folder(const std::string& folder)
{
  std::string hostFolder;
  return io_host_path(folder, hostFolder) && syncHostPath(hostFolder, true);
}

int io_rename_host_no_replace(const std::string& hostSource, const std::string& hostTarget)
{
  // The kernel checks and renames in one step, so a target created meanwhile is not overwritten.
  if (::renameat2(AT_FDCWD, hostSource.c_str(), AT_FDCWD, hostTarget.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL) return -1;
  // A file system without the no-replace rename: the target is looked for first.
  struct stat status {};
  // lstat looks at the name itself, so even a link that leads nowhere counts as an existing
  // target. The error set is the one the rename above would give.
  if (::lstat(hostTarget.c_str(), &status) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::rename(hostSource.c_str(), hostTarget.c_str());
}

bool io_write_host_file_durable(const std::string& hostTarget, bool replace, const std::function<bool(int fd)>& fill)
{
  struct stat status {};
  // Nothing is written for a target that is to be kept.
  if (!replace && ::lstat(hostTarget.c_str(), &status) == 0) {
    io_set_error(ERROR_FILE_EXISTS);
    return false;
  }
  std::string temporary;
  const int out = createTemporaryBeside(hostTarget, temporary);
  if (out < 0) {
    io_set_errno_error(errno, hostTarget);
    return false;
  }
  // The content must be on the medium before the rename, or a power cut could leave the target's
  // name on an incomplete file. When fill fails, its own error stands.
  bool written = fill(out) && io_sync_host_fd(out, temporary);
  // The descriptor is closed in either case, but a close error is recorded only if nothing failed
  // earlier, which keeps the first cause.
  if (::close(out) != 0 && written) {
    io_set_errno_error(errno, hostTarget);
    written = false;
  }
  if (written) {
    const int renamed =
        replace ? ::rename(temporary.c_str(), hostTarget.c_str()) : io_rename_host_no_replace(temporary, hostTarget);
    if (renamed != 0) {
      // The target may have appeared after the check at the start; the caller gets the same error
      // as if it had been there then.
      if (errno == EEXIST && !replace) {
        io_set_error(ERROR_FILE_EXISTS);
      } else {
        io_set_errno_error(errno, hostTarget);
      }
      written = false;
    }
  }
  // Whichever step failed, the temporary file still has its own name and is removed under it.
  if (!written) {
    ::unlink(temporary.c_str());
    return false;
  }
  io_sync_host_parent(hostTarget, "io_write_host_file_durable");
  return true;
}

int move_file_durable(const std::string& source, const std::string& target, bool replace, int reportMode)
{
  std::string hostSource;
  std::string hostTarget;
  // The source is synced before any rename; if that or a path conversion fails, nothing has been
  // moved.
  if (!io_host_path(source, hostSource) || !io_host_path(target, hostTarget) || !syncHostPath(hostSource, false)) {
    return reportMoveFailure(source, reportMode);
  }
  bool moved = false;
  if (replace) {
    moved = ::rename(hostSource.c_str(), hostTarget.c_str()) == 0;
    const int renameError = errno;
    // EXDEV is not yet a failure, as the copy below may succeed and otherwise leaves its own error
    // for the report.
    if (!moved && renameError != EXDEV) io_set_errno_error(renameError, hostSource);
    // Another medium: the copy replaces the target only once it is whole.
    if (!moved && renameError == EXDEV && win_copy_file_a(source.c_str(), target.c_str(), FALSE)) {
      moved = true;
      // The target is already whole, so a source that cannot be removed is only logged and the
      // move counts as done.
      if (!win_delete_file_a(source.c_str())) {
        sdlog_error("%s: '%s' copied to '%s' but not removed", "move_file_durable", source.c_str(), target.c_str());
      }
    }
  } else {
    moved = win_move_file_a(source.c_str(), target.c_str()) != FALSE;
  }
  if (!moved) return reportMoveFailure(source, reportMode);
  // A move to another medium wrote a new file; on the same medium this finds nothing to write.
  if (!syncHostPath(hostTarget, false)) {
    sdlog_error("%s: sync of '%s' failed: %s", "move_file_durable", target.c_str(), std::strerror(errno));
  }
  io_sync_host_parent(hostTarget, "move_file_durable");
  // Within one folder the sync above covers both names; otherwise the removal of the old name is
  // recorded in the source's folder.
  if (hostFolderOf(hostSource) != hostFolderOf(hostTarget)) io_sync_host_parent(hostSource, "move_file_durable");
  return 1;
}
