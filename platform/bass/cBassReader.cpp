/*
 * Three interchangeable byte sources sit behind one interface: a range of a host file, a block of
 * memory, and a set of caller-supplied procedures. The factory functions at the end build them,
 * and a file source is handed out only once it stands at the start of its range. Each reader
 * counts its own position from the start of its stream, so a caller never sees the file offset
 * behind it. The procedure-backed reader also counts the calls in progress, which lets a close on
 * one thread be ordered against a read on another.
 */
#include "platform/bass/cBassReader.h"

#include <chrono>
#include <cstring>
#include <sys/stat.h>

namespace {

// Owns the FILE and closes it on destruction. The file's own position must stay at m_offset +
// m_position, since read continues from wherever the file stands.
class cFileReader : public cBassReader {
public:
  cFileReader(FILE* file, uint64_t offset, uint64_t length)
      : m_file(file), m_offset(offset), m_length(length) {}
  ~cFileReader() override { fclose(m_file); }

  long read(void* buffer, size_t size) override {
    uint64_t left = m_length - m_position;
    if (left == 0) return -1;
    // Capping at the range's end keeps bytes behind it out of the stream: with length 1000 and
    // position 900, a request for 4096 reads 100.
    size_t want = static_cast<size_t>(std::min<uint64_t>(size, left));
    size_t got = fread(buffer, 1, want, m_file);
    // A read error and a file that has become shorter both look like the end of the stream.
    if (got == 0) return -1;
    m_position += got;
    return static_cast<long>(got);
  }

  bool seek(uint64_t offset) override {
    // An offset equal to the length is allowed; the next read then returns -1.
    if (offset > m_length) return false;
    if (fseeko(m_file, static_cast<off_t>(m_offset + offset), SEEK_SET) != 0) return false;
    m_position = offset;
    return true;
  }

  uint64_t size() override { return m_length; }
  bool seekable() const override { return true; }

private:
  FILE* m_file;
  uint64_t m_offset;
  uint64_t m_length;
};

// Borrows the block without copying or freeing it.
class cMemoryReader : public cBassReader {
public:
  cMemoryReader(const void* data, uint64_t length)
      : m_data(static_cast<const uint8_t*>(data)), m_length(length) {}

  long read(void* buffer, size_t size) override {
    uint64_t left = m_length - m_position;
    if (left == 0) return -1;
    size_t n = static_cast<size_t>(std::min<uint64_t>(size, left));
    memcpy(buffer, m_data + m_position, n);
    m_position += n;
    return static_cast<long>(n);
  }

  bool seek(uint64_t offset) override {
    if (offset > m_length) return false;
    m_position = offset;
    return true;
  }

  uint64_t size() override { return m_length; }
  bool seekable() const override { return true; }

private:
  const uint8_t* m_data;
  uint64_t m_length;
};

// The procedures run without any lock of the library, and no procedure starts once close has
// begun. An unbuffered read never waits for data (it returns 0), so the close procedure, which
// may free what the read uses, runs only once a running read has returned, however slow it
// is. A buffered read may wait for data that only the close ends: there a read still running
// after a short grace overlaps the close procedure.
class cUserReader : public cBassReader {
public:
  cUserReader(DWORD system, DWORD flags, const BASS_FILEPROCS& procs, void* user)
      : m_procs(procs), m_user(user), m_zeroIsEnd(system == STREAMFILE_BUFFER),
        m_readsMayWait(system != STREAMFILE_NOBUFFER), m_seekable(!(flags & BASS_STREAM_BLOCK) && procs.seek) {}

  // A refused call after close, an error value and a count larger than the buffer all become -1,
  // so m_position advances only by bytes that can really be in the buffer.
  long read(void* buffer, size_t size) override {
    if (!enter()) return -1;
    DWORD got = m_procs.read(buffer, static_cast<DWORD>(size), m_user);
    leave();
    if (got == static_cast<DWORD>(-1) || got > size) return -1;
    if (got == 0) return m_zeroIsEnd ? -1 : 0;
    m_position += got;
    return static_cast<long>(got);
  }

  bool seek(uint64_t offset) override {
    if (!m_seekable || !enter()) return false;
    BOOL ok = m_procs.seek(offset, m_user);
    leave();
    if (ok) m_position = offset;
    return ok;
  }

  uint64_t size() override {
    if (!m_procs.length || !enter()) return 0;
    QWORD length = m_procs.length(m_user);
    leave();
    return length;
  }

  bool seekable() const override { return m_seekable; }

  void close() override {
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      if (m_closed) return;
      // Set before the wait, so that enter refuses new calls and the count can only fall.
      m_closed = true;
      const auto idle = [this] { return m_inFlight == 0; };
      if (m_readsMayWait) {
        m_idle.wait_for(lock, std::chrono::milliseconds(200), idle);
      } else {
        m_idle.wait(lock, idle);
      }
    }
    // Called with the mutex released, because a read that outlasted the grace still needs it in
    // leave.
    if (m_procs.close) m_procs.close(m_user);
  }

private:
  // The closed check and the count share one lock; otherwise close could see no call in flight
  // just before a procedure starts.
  bool enter() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed) return false;
    ++m_inFlight;
    return true;
  }

  void leave() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      --m_inFlight;
    }
    m_idle.notify_all();
  }

  BASS_FILEPROCS m_procs;
  void* m_user;
  bool m_zeroIsEnd;
  bool m_readsMayWait;
  bool m_seekable;
  std::mutex m_mutex;
  std::condition_variable m_idle;
  int m_inFlight = 0;
  bool m_closed = false;
};

} // namespace

std::unique_ptr<cBassReader> bass_file_reader(const std::string& hostPath, uint64_t offset,
                                              uint64_t length) {
  struct stat info;
  // Directories and other special files are turned away here, since fopen alone may accept them
  // for reading.
  if (stat(hostPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
  FILE* file = fopen(hostPath.c_str(), "rb");
  if (!file) return nullptr;
  if (fseeko(file, 0, SEEK_END) != 0) {
    fclose(file);
    return nullptr;
  }
  auto fileSize = static_cast<uint64_t>(ftello(file));
  // An offset past the end gives an empty range, not a failure. For a 1000-byte file with offset
  // 200, a length of 0 or 5000 becomes 800.
  if (offset > fileSize) offset = fileSize;
  uint64_t available = fileSize - offset;
  if (length == 0 || length > available) length = available;
  auto reader = std::make_unique<cFileReader>(file, offset, length);
  // Measuring the size left the file at its end, so it has to be moved to the range's start. On
  // failure the reader's destructor closes the file.
  if (!reader->seek(0)) return nullptr;
  return reader;
}

std::unique_ptr<cBassReader> bass_memory_reader(const void* data, uint64_t length) {
  return std::make_unique<cMemoryReader>(data, length);
}

std::unique_ptr<cBassReader> bass_user_reader(DWORD system, DWORD flags,
                                              const BASS_FILEPROCS& procs, void* user) {
  return std::make_unique<cUserReader>(system, flags, procs, user);
}
