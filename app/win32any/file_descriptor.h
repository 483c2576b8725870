// Open files through the file layer: a small descriptor made by f_open_a and freed by
// f_close or f_close_status, with reads and writes that speak and log their own failures.
#pragma once

#include "platform/wince/wintypes.h"

#include <string>

// Flags of f_open_a besides the creation disposition (1..5) in the low bits.
constexpr int IO_OPEN_WRITE = 0x08;        // read and write access; otherwise read only
constexpr int IO_OPEN_EXCLUSIVE = 0x10;    // no sharing; otherwise others may read

// One open file; the caller holds a pointer to it between f_open_a and f_close.
struct FileDescriptor {
  HANDLE handle;
  long position;             // 0 at open; the layer does not maintain it
  std::string path;
  bool log;                  // always set, so that read, write and close failures are logged
};

// Opens a file: 1 with `*descriptor` set; 0 when the medium is missing or the missing folder
// had nothing to create; -1 for a null or already set `*descriptor`; else the class of the
// reported failure. A file opened for writing gets its missing folders created once.
int f_open_a(FileDescriptor** descriptor, const char* path, int flags, int reportMode);

// Reads exactly `count` bytes: 1 when all came, 0 after a short read (reported as no data),
// else the class of the reported failure. Stores the number read when `bytesRead` is given.
int f_read(FileDescriptor* descriptor, void* buffer, DWORD count, DWORD* bytesRead,
           int reportMode);

// Writes `count` bytes like f_read reads them, speaking every failure.
int f_write(FileDescriptor* descriptor, const void* data, DWORD count, DWORD* bytesWritten);

// Writes what was written to the medium (FlushFileBuffers), speaking a failure like f_write:
// 1 when synced, else the class of the reported failure.
int f_flush(FileDescriptor* descriptor);

// Closes and frees the descriptor: 1 when closed, 0 after a reported failure.
int f_close(FileDescriptor* descriptor);

// Closes and frees the descriptor after work that ended with `status`: the status when it
// is not 1, else 1 or the class of the reported close failure.
int f_close_status(FileDescriptor* descriptor, int status);
