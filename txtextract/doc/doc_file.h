// A file of the device opened through the library's file-function table: the Word conversion
// reads its document and writes its text only through it.
#pragma once

#include <minizip/ioapi.h>

#include <cstddef>
#include <cstdint>

class cDocFile {
public:
  enum eMode {
    eRead,   // an existing file
    eCreate  // created, or emptied when it exists
  };

  cDocFile() = default;
  ~cDocFile() { close(); }
  cDocFile(const cDocFile&) = delete;
  cDocFile& operator=(const cDocFile&) = delete;

  // Opens a Windows-1251 device path; false when the path is refused or cannot be opened.
  bool open(const char* devicePath, eMode mode);

  // Whether exactly `size` bytes were read at `offset`.
  bool readAt(uint64_t offset, void* buffer, size_t size);
  // Whether all bytes were written at the current position.
  bool write(const void* buffer, size_t size);
  // The size of the file, found by seeking to its end; 0 when it cannot be told.
  uint64_t size();

  // False when the file could not be closed cleanly (the last writes were lost).
  bool close();

private:
  static constexpr uint64_t kUnknown = ~uint64_t(0);

  voidpf m_handle = nullptr;
  // Where the next read starts, so that reading on needs no seek: the standard library's seek
  // asks the system for the position every time, even within its buffer.
  uint64_t m_position = kUnknown;
};
