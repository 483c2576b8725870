/*
 * Serves a file one byte at a time from a sliding window and turns a converter's count of work
 * into a percentage. While m_position is below m_filled, bytes come straight from the buffer; when
 * the two meet, nextByteAfterRefill has refill shift the window and fetch more through readBlock.
 * The progress half is independent of the file: setProgressRange fixes a linear map, and
 * reportProgress applies it and latches a stop, which progressBreak passes on to callback-driven
 * code.
 */
#include "documents/txt/cBufferedFileReader.h"

#include "app/win32any/io_path.h"
#include "app/win32any/win_handles.h"

#include <algorithm>
#include <cstring>

namespace {

// Consumed bytes kept in front of the read position when the buffer moves on.
constexpr int32_t kKeptBehind = 16;
// Reading waits until at least this much of the buffer is free.
constexpr int32_t kMinimumFree = 4096;
constexpr int32_t kReadUnit = 512;

}  // namespace

cBufferedFileReader::cBufferedFileReader(ConvProgressCallback callback, void* context)
    : m_file(INVALID_HANDLE_VALUE), m_callback(callback), m_context(context)
{
}

cBufferedFileReader::~cBufferedFileReader()
{
  close();
}

bool cBufferedFileReader::open(const std::wstring& path)
{
  close();
  std::string hostPath;
  if (!io_host_path_w(path, hostPath)) return false;
  m_file = win_create_file_host(hostPath, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  if (m_file == INVALID_HANDLE_VALUE) return false;
  uint64_t size = 0;
  // The size is found by seeking to the end; the second seek is needed so that the first read
  // starts at byte 0.
  if (win_seek_file(m_file, 0, FILE_END, &size) && win_seek_file(m_file, 0, FILE_BEGIN, nullptr)) {
    m_fileSize = static_cast<uint32_t>(size);
    return true;
  }
  close();
  return false;
}

void cBufferedFileReader::close()
{
  // The check makes repeated calls harmless, as when the destructor follows an explicit close.
  if (m_file != INVALID_HANDLE_VALUE) win_close_file(m_file);
  m_file = INVALID_HANDLE_VALUE;
  resetPosition();
}

void cBufferedFileReader::resetPosition()
{
  m_position = 0;
  m_filled = 0;
  // A flag left set would keep refill from reading the next file at all.
  m_endReached = false;
  m_fileSize = 0;
}

bool cBufferedFileReader::readBlock(void* buffer, uint32_t count, uint32_t& bytesRead)
{
  DWORD done = 0;
  const BOOL ok = win_read_file(m_file, buffer, count, &done);
  bytesRead = done;
  return ok != FALSE;
}

int32_t cBufferedFileReader::nextByteAfterRefill()
{
  const int32_t refilled = refill();
  if (refilled < 0) return refilled;
  if (m_position < m_filled) return static_cast<unsigned char>(m_buffer[m_position++]);
  // Once the end has been seen, refill returns the fill count instead of a marker, so repeated
  // calls at the end are answered here.
  return m_endReached ? kEndMarker : kErrorMarker;
}

int32_t cBufferedFileReader::refill()
{
  if (m_file == INVALID_HANDLE_VALUE) return kErrorMarker;
  if (m_position > kKeptBehind) {
    const int32_t dropped = m_position - kKeptBehind;
    // The ranges can overlap when little is dropped, hence memmove. With both indices at 8192,
    // 8176 bytes go and both become 16.
    std::memmove(m_buffer, m_buffer + dropped, static_cast<size_t>(m_filled - dropped));
    m_position -= dropped;
    m_filled -= dropped;
  }
  const int32_t freeBytes = static_cast<int32_t>(kBufferSize) - m_filled;
  if (freeBytes < kMinimumFree || m_endReached) return m_filled;

  uint32_t bytesRead = 0;
  // Rounded down to whole units: 8176 free bytes ask for 7680.
  const uint32_t wanted = static_cast<uint32_t>(freeBytes - freeBytes % kReadUnit);
  if (!readBlock(m_buffer + m_filled, wanted, bytesRead)) {
    // Bytes read before the failure still count; with none left to give, the failure shows.
    m_filled += static_cast<int32_t>(std::min(bytesRead, wanted));
    return m_position < m_filled ? m_filled : kErrorMarker;
  }
  m_filled += static_cast<int32_t>(std::min(bytesRead, wanted));
  if (bytesRead > 0) return m_filled;
  // A successful read of no bytes is the end of the file.
  m_endReached = true;
  return kEndMarker;
}

void cBufferedFileReader::setProgressRange(double inputStart, double inputEnd, double outputStart,
                                           double outputEnd)
{
  m_inputStart = inputStart;
  m_inputEnd = inputEnd;
  m_outputStart = outputStart;
  m_outputEnd = outputEnd;
}

bool cBufferedFileReader::reportProgress(double done)
{
  // A stop is permanent for this object: the callback is not asked again, and closing the file
  // does not clear the flag.
  if (m_stopRequested) return false;
  if (m_callback == nullptr) return true;
  if (done < 0) {
    if (m_callback(-1, m_context) != 0) m_stopRequested = true;
    return !m_stopRequested;
  }
  // Equal input ends would divide by zero, so the input start itself is reported then.
  double value = m_inputStart;
  if (m_inputStart != m_inputEnd) {
    // The clamp keeps a count outside the input range within the output percentages.
    const double fraction = std::clamp((done - m_inputStart) / (m_inputEnd - m_inputStart), 0.0, 1.0);
    value = m_outputStart + (m_outputEnd - m_outputStart) * fraction;
  }
  if (m_callback(static_cast<int>(value), m_context) != 0) m_stopRequested = true;
  return !m_stopRequested;
}

int cBufferedFileReader::progressBreak(void* context, int value)
{
  return static_cast<cBufferedFileReader*>(context)->reportProgress(value) ? 0 : 1;
}
