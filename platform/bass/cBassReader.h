// Byte sources of streams: a file range, a block of memory, or the caller's file procedures.
// The decoder reads them from whatever thread decodes; they hold no lock of the library.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "platform/bass/bass.h"

class cBassReader {
public:
  virtual ~cBassReader() = default;

  // Bytes read (> 0); 0 when no data has arrived yet (the stream stalls); -1 at the end.
  virtual long read(void* buffer, size_t size) = 0;

  // Moves to an offset from the stream's start; false when the source cannot.
  virtual bool seek(uint64_t offset) = 0;

  // The stream's size in bytes; 0 when unknown.
  virtual uint64_t size() = 0;

  // Whether seek may be tried at all.
  virtual bool seekable() const = 0;

  // Hands the source back to its owner (the close procedure), once; later reads give -1.
  virtual void close() {}

  // Offset of the next byte read.
  uint64_t position() const { return m_position; }

protected:
  uint64_t m_position = 0;
};

// A range of a host file; length 0 is to the end. Null when the file cannot be opened.
std::unique_ptr<cBassReader> bass_file_reader(const std::string& hostPath, uint64_t offset,
                                              uint64_t length);

// Memory that the caller keeps valid while the stream lives.
std::unique_ptr<cBassReader> bass_memory_reader(const void* data, uint64_t length);

// The caller's file procedures. With STREAMFILE_NOBUFFER a read of 0 bytes is a stall, with
// STREAMFILE_BUFFER the end; BASS_STREAM_BLOCK never seeks.
std::unique_ptr<cBassReader> bass_user_reader(DWORD system, DWORD flags,
                                              const BASS_FILEPROCS& procs, void* user);
