/*
 * Opens, reads, writes, flushes and closes files through heap-allocated descriptors, turning
 * system results into small status numbers. f_open_a hands a descriptor to the caller; f_close or
 * f_close_status takes it back and frees it, so the pointer must not be used after either. The
 * path and log flag stored at open are what later failure reports are made with. Reads and writes
 * share one rule for full, short and failed transfers.
 */
#include "app/win32any/file_descriptor.h"

#include "app/log/sdlog.h"
#include "app/win32any/file_ops.h"
#include "app/win32any/io_media.h"
#include "app/win32any/io_report.h"
#include "app/win32any/win_handles.h"
#include "platform/wince/lasterror.h"

#include <cstdint>
#include <memory>
#include <new>

namespace {

// The dispositions fit in the low three bits and the layer's own flags start at 0x08, so neither
// disturbs the other: 0x0B is disposition 3 with IO_OPEN_WRITE.
constexpr int kDispositionMask = 0x07;

HANDLE openWith(const char* path, int flags)
{
  const DWORD access = (flags & IO_OPEN_WRITE) != 0 ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  const DWORD share = (flags & IO_OPEN_EXCLUSIVE) != 0 ? 0 : FILE_SHARE_READ;
  return win_create_file_a(path, access, share, static_cast<DWORD>(flags & kDispositionMask));
}

// Returns whether the close succeeded; a failure is reported and its class stored.
bool closeAndFree(FileDescriptor* descriptor, int& failureClass)
{
  // Takes ownership at once, so the descriptor is freed on both returns, but only after the
  // failure report has used its path and log flag.
  std::unique_ptr<FileDescriptor> owned(descriptor);
  if (win_close_file(owned->handle)) return true;
  failureClass = io_report_win32_error(owned->path.c_str(), eIoReportAll, nullptr, "CloseHandle",
                                       owned->log);
  return false;
}

// The result of a read or write: 1 when it moved everything, 0 after a short one (spoken
// as no data), else the class of the reported failure.
int transferResult(const FileDescriptor& descriptor, BOOL ok, bool complete, int reportMode,
                   const char* function)
{
  if (!ok) {
    return io_report_win32_error(descriptor.path.c_str(), reportMode, nullptr, function,
                                 descriptor.log);
  }
  // A system read at the end of a file succeeds with fewer bytes, so success alone does not mean
  // the whole count was moved.
  if (complete) return 1;
  io_say_error(eIoNoData, reportMode);
  return 0;
}

}  // namespace

int f_open_a(FileDescriptor** descriptor, const char* path, int flags, int reportMode)
{
  if (descriptor == nullptr) return -1;
  // Null and INVALID_HANDLE_VALUE both count as unset. Another value may be a descriptor still in
  // use, and overwriting it would lose the only pointer to it.
  if (*descriptor != nullptr && *descriptor != INVALID_HANDLE_VALUE) {
    sdlog_error("f_open_a: Unable to open file %s: bad initial value of the file descriptor, "
                "0x%8.8x",
                path, static_cast<unsigned>(reinterpret_cast<uintptr_t>(*descriptor)));
    return -1;
  }
  // Until release() the descriptor belongs to this function, so the failure returns below free it
  // and leave the caller's pointer unchanged.
  std::unique_ptr<FileDescriptor> opened(new (std::nothrow) FileDescriptor{});
  if (!opened) return -1;
  opened->path = path;
  opened->log = true;
  opened->handle = openWith(path, flags);
  if (opened->handle != INVALID_HANDLE_VALUE) {
    *descriptor = opened.release();
    return 1;
  }
  if (io_media_missing(path, reportMode)) return 0;
  // Only an open for writing may create folders. The last error must still be that of the failed
  // open here, so nothing above may change it.
  if (GetLastError() == ERROR_PATH_NOT_FOUND && (flags & IO_OPEN_WRITE) != 0) {
    // The last component is the file itself, so skipLast keeps it from being created as a folder.
    const int created = create_dir_tree_a(path, true, reportMode, true);
    if (created == 0) return 0;
    // The open is retried once, after the folders were made. On -1 the handle stays invalid and
    // control falls through to the final report.
    if (created == 1) opened->handle = openWith(path, flags);
    if (opened->handle != INVALID_HANDLE_VALUE) {
      *descriptor = opened.release();
      return 1;
    }
  }
  return io_report_win32_error(path, reportMode, nullptr, "CreateFileA", true);
}

int f_read(FileDescriptor* descriptor, void* buffer, DWORD count, DWORD* bytesRead,
           int reportMode)
{
  DWORD done = 0;
  const BOOL ok = win_read_file(descriptor->handle, buffer, count, &done);
  // Stored before the outcome is judged, so the caller also gets the count after a short or failed
  // read.
  if (bytesRead != nullptr) *bytesRead = done;
  return transferResult(*descriptor, ok, done == count, reportMode, "ReadFile");
}

int f_write(FileDescriptor* descriptor, const void* data, DWORD count, DWORD* bytesWritten)
{
  DWORD done = 0;
  const BOOL ok = win_write_file(descriptor->handle, data, count, &done);
  if (bytesWritten != nullptr) *bytesWritten = done;
  return transferResult(*descriptor, ok, done == count, eIoReportAll, "WriteFile");
}

int f_flush(FileDescriptor* descriptor)
{
  if (win_flush_file_buffers(descriptor->handle)) return 1;
  return io_report_win32_error(descriptor->path.c_str(), eIoReportAll, nullptr, "FlushFileBuffers", descriptor->log);
}

int f_close(FileDescriptor* descriptor)
{
  int failureClass = 0;
  return closeAndFree(descriptor, failureClass) ? 1 : 0;
}

int f_close_status(FileDescriptor* descriptor, int status)
{
  int failureClass = 0;
  const bool closed = closeAndFree(descriptor, failureClass);
  // An earlier failure or soft result takes precedence over the close result; the descriptor has
  // been closed and freed in either case.
  if (status != 1) return status;
  return closed ? 1 : failureClass;
}
