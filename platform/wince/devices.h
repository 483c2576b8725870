// Stream devices opened by name ("COM5:", "GPI1:", "I2C1:" ...) and driven with ReadFile,
// WriteFile and DeviceIoControl; the calls reach the device models registered in
// cDeviceModel.h. Regular files are not opened here: the file layer uses the host's calls.
#pragma once

#include "platform/wince/wintypes.h"

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000u;

// Accepted for the calls' sake; device I/O is always synchronous and ignores it.
struct OVERLAPPED {
  uintptr_t Internal;
  uintptr_t InternalHigh;
  DWORD Offset;
  DWORD OffsetHigh;
  HANDLE hEvent;
};
using LPOVERLAPPED = OVERLAPPED*;

// Opens the device of that name: a handle, or INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND
// when no device has the name, or with the error the device's open gave.
HANDLE CreateFile(LPCWSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES attributes,
                  DWORD creation, DWORD flags, HANDLE templateFile);

// Hands the control code and buffers to the device; bytesReturned (may be null) gets what the
// device reports also on failure. FALSE with the device's error, or ERROR_INVALID_HANDLE.
BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                     LPDWORD bytesReturned, LPOVERLAPPED overlapped);

// Reads up to size bytes from the device; bytesRead (may be null) gets the count.
BOOL ReadFile(HANDLE device, LPVOID buffer, DWORD size, LPDWORD bytesRead, LPOVERLAPPED overlapped);

// Writes size bytes to the device; bytesWritten (may be null) gets the count taken.
BOOL WriteFile(HANDLE device, LPCVOID data, DWORD size, LPDWORD bytesWritten, LPOVERLAPPED overlapped);
