// A file of the device opened through the library's file-function table: the HTML and zip
// conversions read their sources and write their texts and working files only through it.
#pragma once

#include <minizip/ioapi.h>

#include <cstddef>
#include <cstdint>

class cTableFile {
public:
  enum eMode {
    eRead,          // an existing regular file
    eCreate,        // created, or emptied when it exists
    eWriteExisting  // an existing file, written from its end
  };

  cTableFile() = default;
  ~cTableFile() { close(); }
  cTableFile(const cTableFile&) = delete;
  cTableFile& operator=(const cTableFile&) = delete;

  // Opens the Windows-1251 device path; false when the path is refused or cannot be opened.
  bool open(const char* devicePath, eMode mode);
  bool isOpen() const { return m_stream != nullptr; }

  // Bytes read, 0 at the end or on an error.
  size_t read(void* buffer, size_t size);
  // Whether all bytes were written.
  bool write(const void* buffer, size_t size);
  // The size of a file opened for reading, found by seeking; the position is left at the start.
  uint64_t size();

  // False when the last writes could not be flushed.
  bool close();

private:
  void* m_stream = nullptr;
};
