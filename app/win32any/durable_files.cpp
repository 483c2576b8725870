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
#include <unistd.h>

namespace {

std::atomic<IoSyncObserver> g_observer{nullptr};

std::string hostFolderOf(const std::string& hostPath)
{
  const size_t slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : hostPath.substr(0, slash);
}

int syncRetrying(int fd)
{
  int synced = 0;
  do {
    synced = ::fsync(fd);
  } while (synced != 0 && errno == EINTR);
  return synced;
}

bool syncHostPath(const std::string& hostPath, bool folder)
{
  const int fd = ::open(hostPath.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) {
    io_set_errno_error(errno, hostPath);
    return false;
  }
  const bool synced = syncRetrying(fd) == 0;
  const int syncError = errno;
  ::close(fd);
  if (!synced) {
    io_set_errno_error(syncError, hostPath);
    return false;
  }
  io_notify_synced(hostPath, folder);
  return true;
}

// A folder whose entry changed but could not be synced: the file is in place, the rename may
// still be lost to a power cut, and the log says so.
void syncFolderLogged(const std::string& hostFolder)
{
  if (io_sync_host_folder(hostFolder)) return;
  sdlog_error("%s: sync of folder '%s' failed: %s", "move_file_durable", hostFolder.c_str(), std::strerror(errno));
}

int reportMoveFailure(const std::string& source, int reportMode)
{
  return io_report_win32_error(source.c_str(), reportMode, nullptr, "MoveFileA", true);
}

}  // namespace

IoSyncObserver io_set_sync_observer(IoSyncObserver observer)
{
  return g_observer.exchange(observer);
}

void io_notify_synced(const std::string& hostPath, bool folder)
{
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

int move_file_durable(const std::string& source, const std::string& target, bool replace, int reportMode)
{
  std::string hostSource;
  std::string hostTarget;
  if (!io_host_path(source, hostSource) || !io_host_path(target, hostTarget) || !syncHostPath(hostSource, false)) {
    return reportMoveFailure(source, reportMode);
  }
  bool moved = false;
  if (replace) {
    moved = ::rename(hostSource.c_str(), hostTarget.c_str()) == 0;
    const int renameError = errno;
    if (!moved && renameError != EXDEV) io_set_errno_error(renameError, hostSource);
    // Another medium: the copy replaces the target only once it is whole.
    if (!moved && renameError == EXDEV && win_copy_file_a(source.c_str(), target.c_str(), FALSE)) {
      moved = true;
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
  const std::string targetFolder = hostFolderOf(hostTarget);
  syncFolderLogged(targetFolder);
  const std::string sourceFolder = hostFolderOf(hostSource);
  if (sourceFolder != targetFolder) syncFolderLogged(sourceFolder);
  return 1;
}
