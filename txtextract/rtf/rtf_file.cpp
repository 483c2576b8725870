/*
 * Moves bytes between the table's files and 64 KiB buffers on the heap. The reader refills when
 * its buffer is used up, the writer flushes when its own is full or at close. A failure stays in
 * m_failed and stops further transfers.
 */
#include "txtextract/rtf/rtf_file.h"

namespace {

constexpr size_t kReadChunk = 64 * 1024;

}  // namespace

cRtfFileReader::cRtfFileReader() : m_buffer(new unsigned char[kReadChunk]) {}

cRtfFileReader::~cRtfFileReader() = default;

bool cRtfFileReader::open(const char* devicePath)
{
  return m_file.open(devicePath, cTableFile::eRead);
}

uint64_t cRtfFileReader::size()
{
  return m_file.size();
}

bool cRtfFileReader::refill()
{
  if (m_failed) return false;
  const size_t read = m_file.read(m_buffer.get(), kReadChunk);
  // At the end the buffer and positions stay as they were, so the last byte can still be given
  // back.
  if (read == 0) {
    m_failed = m_file.failed();
    return false;
  }
  // Adds the old buffer's length before m_end is replaced, which keeps offset() counting from the
  // start of the file.
  m_bufferStart += m_end;
  m_position = 0;
  m_end = read;
  return true;
}

cRtfFileWriter::cRtfFileWriter() : m_buffer(new unsigned char[kCapacity]) {}

cRtfFileWriter::~cRtfFileWriter() { close(); }

bool cRtfFileWriter::create(const char* devicePath)
{
  return m_file.open(devicePath, cTableFile::eCreate);
}

void cRtfFileWriter::flush()
{
  if (m_used != 0 && !m_failed) m_failed = !m_file.write(m_buffer.get(), m_used);
  // Emptied even after a failure, so that put() has room again.
  m_used = 0;
}

bool cRtfFileWriter::close()
{
  if (!m_file.isOpen()) return !m_failed;
  flush();
  if (!m_file.close()) m_failed = true;
  return !m_failed;
}
