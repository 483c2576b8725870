// Open files as system handles: creating or opening a file with the system's access, sharing
// and creation rules, and reading, writing, seeking and closing through the handle. Failures
// leave their reason as the thread's last error.
#pragma once

#include "platform/wince/devices.h"
#include "platform/wince/wintypes.h"

#include <cstdint>
#include <string>

// Creation dispositions besides OPEN_EXISTING.
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

// Seek origins.
constexpr int FILE_BEGIN = 0;
constexpr int FILE_CURRENT = 1;
constexpr int FILE_END = 2;

// Opens a file at a Windows-1251 device path; INVALID_HANDLE_VALUE on failure. A sharing
// mode of 0 keeps every other opener out (SHARING_VIOLATION while it is open).
HANDLE win_create_file_a(const char* path, DWORD access, DWORD share, DWORD disposition);

// The same for a path already mapped to the host.
HANDLE win_create_file_host(const std::string& hostPath, DWORD access, DWORD share,
                            DWORD disposition);

// Reads up to `count` bytes, fewer only at the end of the file; stores the number read.
BOOL win_read_file(HANDLE file, void* buffer, DWORD count, DWORD* bytesRead);

// Writes `count` bytes; stores the number written (also the part written before a failure).
BOOL win_write_file(HANDLE file, const void* data, DWORD count, DWORD* bytesWritten);

// Moves the file position; stores the new position when `position` is given.
BOOL win_seek_file(HANDLE file, int64_t offset, int origin, uint64_t* position);

// A test's full medium: while set, every write to a file whose host path the predicate
// accepts fails as on a full card (ENOSPC, DISK_FULL) and writes nothing. Returns the one set
// before; null for none.
using IoWriteFault = bool (*)(const std::string& hostPath);
IoWriteFault io_set_write_fault(IoWriteFault fault);

// FlushFileBuffers: writes the file's data and size to the medium (fsync), so that what was
// written survives a power cut.
BOOL win_flush_file_buffers(HANDLE file);

// Closes a handle that win_create_file_a or win_create_file_host returned, reporting the
// host's answer (CloseHandle releases such a handle too, without that answer).
BOOL win_close_file(HANDLE file);
