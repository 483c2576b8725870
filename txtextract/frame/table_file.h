// A file of the device opened through the library's file-function table: the text converters
// read their sources and write their texts and working files only through it.
#pragma once

#include <cstddef>
#include <cstdint>

class cTableFile {
public:
  enum eMode {
    eRead,          // an existing regular file
    eCreate,        // created, or emptied when it exists
    eWriteExisting  // an existing regular file, written from its end
  };

  cTableFile() = default;
  ~cTableFile() { close(); }
  cTableFile(const cTableFile&) = delete;
  cTableFile& operator=(const cTableFile&) = delete;

  // Opens the Windows-1251 device path; false when the path is refused or cannot be opened.
  bool open(const char* devicePath, eMode mode);
  bool isOpen() const { return m_stream != nullptr; }

  // Bytes read at the current position, 0 at the end or on an error.
  size_t read(void* buffer, size_t size);
  // Whether exactly `size` bytes were read at `offset`.
  bool readAt(uint64_t offset, void* buffer, size_t size);
  // Whether all bytes were written.
  bool write(const void* buffer, size_t size);
  // The size of the file, found by seeking; the position is left at the start.
  uint64_t size();
  // Whether the table reported an error on the file.
  bool failed() const;

  // False when the file had an error or the last writes could not be flushed.
  bool close();

private:
  static constexpr uint64_t kUnknown = ~uint64_t(0);

  void* m_stream = nullptr;
  // Where the next read starts, so that reading on needs no seek: the standard library's seek
  // asks the system for the position every time, even within its buffer.
  uint64_t m_position = kUnknown;
};
