// Buffered reading and writing through the library's file-function table, so that a document
// of any size is converted in a fixed amount of memory.
#pragma once

#include "txtextract/frame/table_file.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// A source file read byte by byte.
class cRtfFileReader {
public:
  cRtfFileReader();
  ~cRtfFileReader();
  cRtfFileReader(const cRtfFileReader&) = delete;
  cRtfFileReader& operator=(const cRtfFileReader&) = delete;

  // Opens an existing file at a Windows-1251 device path; false when it cannot be opened.
  bool open(const char* devicePath);

  // The file's size, found by seeking to its end and back; 0 when it cannot be told.
  uint64_t size();

  // The next byte, or -1 at the end of the file or after a read error.
  int next()
  {
    if (m_position == m_end && !refill()) return -1;
    return m_buffer[m_position++];
  }

  // Gives back the byte that next() returned last, to be read again.
  void unget() { --m_position; }

  // How many bytes have been taken and not given back.
  uint64_t offset() const { return m_bufferStart + m_position; }

  // Whether reading stopped at an error rather than at the end of the file.
  bool failed() const { return m_failed; }

private:
  bool refill();

  cTableFile m_file;
  std::unique_ptr<unsigned char[]> m_buffer;
  size_t m_position = 0;
  size_t m_end = 0;
  uint64_t m_bufferStart = 0;
  bool m_failed = false;
};

// A destination file written byte by byte.
class cRtfFileWriter {
public:
  cRtfFileWriter();
  ~cRtfFileWriter();
  cRtfFileWriter(const cRtfFileWriter&) = delete;
  cRtfFileWriter& operator=(const cRtfFileWriter&) = delete;

  // Creates (or empties) the file at a Windows-1251 device path; false when it cannot be created.
  bool create(const char* devicePath);

  void put(unsigned char byte)
  {
    if (m_used == kCapacity) flush();
    m_buffer[m_used++] = byte;
  }

  // Whether a write has failed so far; what follows a failed write is lost.
  bool failed() const { return m_failed; }

  // Writes what is buffered and closes the file; false when any write or the close failed.
  bool close();

private:
  static constexpr size_t kCapacity = 64 * 1024;

  void flush();

  cTableFile m_file;
  std::unique_ptr<unsigned char[]> m_buffer;
  size_t m_used = 0;
  bool m_failed = false;
};
