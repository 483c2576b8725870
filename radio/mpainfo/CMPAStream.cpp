/*
 * Supplies the parser with bytes from a file or from memory behind one ReadBytes call. The file
 * version keeps a window of the file in a buffer and moves it with fillBuffer when a request falls
 * outside. Both versions check a request against a size fixed at construction.
 */
#include "radio/mpainfo/CMPAStream.h"

#include "radio/mpainfo/CMPAException.h"

#include <sys/types.h>

#include <algorithm>
#include <limits>

CMPAStream::CMPAStream(const char* fileName) : m_fileName(fileName != nullptr ? fileName : "") {}

CMPAStream::~CMPAStream() = default;

CMPAFileStream::CMPAFileStream(const char* fileName) : CMPAStream(fileName)
{
  m_file = std::fopen(GetFilename(), "rb");
  if (m_file == nullptr) throw CMPAException(CMPAException::eErrOpenFile, GetFilename(), "fopen", true);
  // The size is taken once: the parser's bounds checks all rest on it.
  if (fseeko(m_file, 0, SEEK_END) != 0) {
    // The destructor does not run when the constructor throws, so the file is closed by hand here
    // and below.
    std::fclose(m_file);
    throw CMPAException(CMPAException::eErrSetPosition, GetFilename(), "fseek", true);
  }
  const off_t end = ftello(m_file);
  std::rewind(m_file);
  // A failed ftello (-1) counts as empty, and a size beyond 32 bits is capped at 4294967295.
  m_size = end <= 0 ? 0 : static_cast<uint32_t>(std::min<long long>(static_cast<long long>(end), std::numeric_limits<uint32_t>::max()));
  m_buffer.resize(kInitBufferSize);
  // Filling from an empty file would read 0 bytes and throw.
  if (m_size == 0) return;
  try {
    fillBuffer(0);
  } catch (...) {
    std::fclose(m_file);
    throw;
  }
}

CMPAFileStream::~CMPAFileStream()
{
  if (m_file != nullptr) std::fclose(m_file);
}

uint32_t CMPAFileStream::GetSize() const
{
  return m_size;
}

void CMPAFileStream::fillBuffer(uint32_t position)
{
  if (fseeko(m_file, static_cast<off_t>(position), SEEK_SET) != 0)
    throw CMPAException(CMPAException::eErrSetPosition, GetFilename(), "fseek", true);
  const size_t read = std::fread(m_buffer.data(), 1, m_buffer.size(), m_file);
  m_bufferOffset = position;
  m_bufferValid = static_cast<uint32_t>(read);
  if (read == 0) throw CMPAException(CMPAException::eErrReadFile, GetFilename(), "fread", true);
}

const uint8_t* CMPAFileStream::ReadBytes(uint32_t count, uint32_t& offset, bool advance, bool reverse)
{
  const uint64_t begin = offset;
  // 64-bit sum, so an offset near the 32-bit limit plus count cannot wrap and pass the check.
  const uint64_t end = begin + count;
  // A request beyond the data is refused before any buffer is grown for it.
  if (end > m_size) throw CMPAEndOfFileException(GetFilename());
  if (begin < m_bufferOffset || end > static_cast<uint64_t>(m_bufferOffset) + m_bufferValid) {
    // Growing comes before the position is computed, because the reverse case uses the buffer
    // size.
    if (count > m_buffer.size()) m_buffer.resize(count);
    uint64_t position = begin;
    // Puts the request at the end of the window, so that steps backwards stay inside it. Reading 4
    // bytes at 4976 with a 1024-byte buffer loads from 3956.
    if (reverse) position = end > m_buffer.size() ? end - m_buffer.size() : 0;
    fillBuffer(static_cast<uint32_t>(position));
    // fread may deliver less than the size taken at opening promised.
    if (end > static_cast<uint64_t>(m_bufferOffset) + m_bufferValid) throw CMPAEndOfFileException(GetFilename());
  }
  const uint8_t* bytes = m_buffer.data() + (begin - m_bufferOffset);
  if (advance) offset += count;
  return bytes;
}

CMPAMemoryStream::CMPAMemoryStream(const uint8_t* data, uint32_t size, const char* name)
    : CMPAStream(name), m_data(data), m_size(size)
{
}

const uint8_t* CMPAMemoryStream::ReadBytes(uint32_t count, uint32_t& offset, bool advance, bool)
{
  // The reverse hint has no use here, as nothing is buffered.
  if (static_cast<uint64_t>(offset) + count > m_size) throw CMPAEndOfFileException(GetFilename());
  const uint8_t* bytes = m_data + offset;
  if (advance) offset += count;
  return bytes;
}
