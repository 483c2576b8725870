#include "app/win32any/win_handles.h"

#include "app/win32any/durable_files.h"
#include "app/win32any/host_error.h"
#include "app/win32any/io_path.h"
#include "platform/wince/handles.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// An open host file behind a handle of the system's handle table, so that CloseHandle
// releases it too and a stale or foreign handle is refused instead of reaching another file.
class cHostFile : public cKernelObject {
public:
  cHostFile(int fd, std::string hostPath) : m_fd(fd), m_hostPath(std::move(hostPath)) {}
  ~cHostFile() override
  {
    if (m_fd >= 0) ::close(m_fd);
  }

  int fd() const { return m_fd; }
  const std::string& hostPath() const { return m_hostPath; }

  // Closes the file now so that the host's answer can be reported; returns 0 on success.
  int closeNow()
  {
    const int fd = m_fd;
    m_fd = -1;
    return ::close(fd);
  }

private:
  int m_fd;
  std::string m_hostPath;
};

// The descriptor behind a handle; -1 with ERROR_INVALID_HANDLE when it names no open file.
int fdOf(HANDLE file)
{
  const std::shared_ptr<cHostFile> opened = wince_handle_object_as<cHostFile>(file);
  return opened ? opened->fd() : -1;
}

// Moves `count` bytes with repeated host calls `step(fd, done)`; fewer only when a call moves
// none (the end of the file). Stores the number moved, also before a failure.
template <class Step>
BOOL transfer(HANDLE file, DWORD count, DWORD* moved, Step step)
{
  DWORD done = 0;
  const int fd = fdOf(file);
  BOOL result = fd >= 0 ? TRUE : FALSE;
  while (result && done < count) {
    const ssize_t n = step(fd, done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      io_set_errno_error(errno, std::string());
      result = FALSE;
    }
    if (n <= 0) break;
    done += static_cast<DWORD>(n);
  }
  if (moved != nullptr) *moved = done;
  return result;
}

bool openFlags(DWORD access, DWORD disposition, int& flags)
{
  const bool write = (access & GENERIC_WRITE) != 0;
  flags = (write ? ((access & GENERIC_READ) != 0 ? O_RDWR : O_WRONLY) : O_RDONLY) | O_CLOEXEC;
  switch (disposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; return true;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; return true;
    case OPEN_EXISTING: return true;
    case OPEN_ALWAYS: flags |= O_CREAT; return true;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; return write;
    default: return false;
  }
}

std::atomic<IoWriteFault> g_writeFault{nullptr};

}  // namespace

IoWriteFault io_set_write_fault(IoWriteFault fault)
{
  return g_writeFault.exchange(fault);
}

HANDLE win_create_file_host(const std::string& hostPath, DWORD access, DWORD share,
                            DWORD disposition)
{
  int flags = 0;
  if (!openFlags(access, disposition, flags)) {
    io_set_error(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const int fd = ::open(hostPath.c_str(), flags, 0666);
  if (fd < 0) {
    if (errno == EEXIST) {
      io_set_error(ERROR_FILE_EXISTS);
    } else {
      io_set_errno_error(errno, hostPath);
    }
    return INVALID_HANDLE_VALUE;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
    ::close(fd);
    io_set_error(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  // Only the exclusive mode is enforced: it waits for no other opener, and others are kept
  // out while it holds the file.
  if (::flock(fd, (share == 0 ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    ::close(fd);
    io_set_error(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }
  return wince_handle_open(std::make_shared<cHostFile>(fd, hostPath));
}

HANDLE win_create_file_a(const char* path, DWORD access, DWORD share, DWORD disposition)
{
  std::string hostPath;
  if (!io_host_path(path, hostPath)) return INVALID_HANDLE_VALUE;
  return win_create_file_host(hostPath, access, share, disposition);
}

BOOL win_read_file(HANDLE file, void* buffer, DWORD count, DWORD* bytesRead)
{
  return transfer(file, count, bytesRead, [buffer, count](int fd, DWORD done) {
    return ::read(fd, static_cast<char*>(buffer) + done, count - done);
  });
}

BOOL win_write_file(HANDLE file, const void* data, DWORD count, DWORD* bytesWritten)
{
  if (const IoWriteFault fault = g_writeFault.load()) {
    const std::shared_ptr<cHostFile> opened = wince_handle_object_as<cHostFile>(file);
    if (opened && fault(opened->hostPath())) {
      if (bytesWritten != nullptr) *bytesWritten = 0;
      io_set_errno_error(ENOSPC, opened->hostPath());
      return FALSE;
    }
  }
  return transfer(file, count, bytesWritten, [data, count](int fd, DWORD done) {
    return ::write(fd, static_cast<const char*>(data) + done, count - done);
  });
}

BOOL win_seek_file(HANDLE file, int64_t offset, int origin, uint64_t* position)
{
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (origin < FILE_BEGIN || origin > FILE_END) {
    io_set_error(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int fd = fdOf(file);
  if (fd < 0) return FALSE;
  const off_t reached = ::lseek(fd, offset, kWhence[origin]);
  if (reached < 0) {
    io_set_errno_error(errno, std::string());
    return FALSE;
  }
  if (position != nullptr) *position = static_cast<uint64_t>(reached);
  return TRUE;
}

BOOL win_flush_file_buffers(HANDLE file)
{
  const std::shared_ptr<cHostFile> opened = wince_handle_object_as<cHostFile>(file);
  if (!opened) return FALSE;
  return io_sync_host_fd(opened->fd(), opened->hostPath()) ? TRUE : FALSE;
}

BOOL win_close_file(HANDLE file)
{
  const std::shared_ptr<cHostFile> opened = wince_handle_object_as<cHostFile>(file);
  if (!opened) return FALSE;
  const int closed = opened->closeNow();
  const int closeError = errno;
  CloseHandle(file);
  if (closed == 0) return TRUE;
  io_set_errno_error(closeError, std::string());
  return FALSE;
}
