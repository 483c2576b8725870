// The base of the converters that read their source byte by byte: an 8 KiB buffer that keeps a
// few consumed bytes for stepping back, and the mapping of the converter's own measure of work
// onto the caller's progress percentage, which is also where a stop request is picked up.
#pragma once

#include "documents/front/doc_types.h"
#include "platform/wince/wintypes.h"

#include <cstdint>
#include <string>

class cBufferedFileReader {
public:
  // What nextByte gives at the end of the file.
  static constexpr int32_t kEndMarker = -1;
  // What nextByte gives when no file is open or reading failed with nothing left to give.
  static constexpr int32_t kErrorMarker = -2;
  static constexpr size_t kBufferSize = 8192;

  // No callback (null) means no progress reports and no stop requests.
  cBufferedFileReader(ConvProgressCallback callback, void* context);
  virtual ~cBufferedFileReader();
  cBufferedFileReader(const cBufferedFileReader&) = delete;
  cBufferedFileReader& operator=(const cBufferedFileReader&) = delete;

  // Closes any open file and opens the UTF-16 device path for reading (an existing file,
  // others may read it too); false when it cannot be opened.
  bool open(const std::wstring& path);

  // Closes the file; position, fill, end flag and size start over.
  void close();

  // The next byte (0..255), kEndMarker at the end of the file or kErrorMarker.
  int32_t nextByte()
  {
    if (m_position < m_filled) return static_cast<unsigned char>(m_buffer[m_position++]);
    return nextByteAfterRefill();
  }

  // Gives the last byte back so that the next nextByte returns it again; at least 16 consumed
  // bytes stay in the buffer for this.
  void stepBack()
  {
    if (m_position > 0) --m_position;
  }

  // Maps the converter's measure [inputStart, inputEnd] onto percentages [outputStart,
  // outputEnd] for reportProgress.
  void setProgressRange(double inputStart, double inputEnd, double outputStart, double outputEnd);

  // Reports `done` (below 0: only asks whether to stop); false once the caller asked to stop.
  bool reportProgress(double done);

  // A break check for the tokenizer and pagination, with this reader as the context: reports
  // `value` and answers 1 when the conversion is to stop.
  static int progressBreak(void* context, int value);

  bool stopRequested() const { return m_stopRequested; }
  void requestStop() { m_stopRequested = true; }

  // The low 32 bits of the size taken at open; 0 when closed.
  uint32_t fileSize() const { return m_fileSize; }

protected:
  // Reads up to `count` bytes at the file position; false on a read error. A test replaces it
  // to make reading fail.
  virtual bool readBlock(void* buffer, uint32_t count, uint32_t& bytesRead);

private:
  int32_t nextByteAfterRefill();
  int32_t refill();
  void resetPosition();

  bool m_stopRequested = false;
  char m_buffer[kBufferSize];
  int32_t m_position = 0;
  int32_t m_filled = 0;
  bool m_endReached = false;
  HANDLE m_file;
  uint32_t m_fileSize = 0;
  double m_outputStart = 0;
  double m_outputEnd = 100;
  double m_inputStart = 0;
  double m_inputEnd = 0;
  ConvProgressCallback m_callback;
  void* m_context;
};
