// One audio frame: where it starts, its decoded header and its length.
#pragma once

#include "radio/mpainfo/CMPAFrameHeader.h"

#include <cstdint>
#include <memory>

class CMPAStream;

class CMPAFrameInfo {
public:
  // Finds the frame header from offset (see CMPAFrameHeader). With checkNext, a compatible
  // header exactly after this frame is looked for; reaching the end of the data instead
  // marks this frame the last one.
  CMPAFrameInfo(CMPAStream* stream, uint32_t offset, bool checkNext, bool exact, bool reverse,
                const CMPAFrameHeader* compareHeader);

  uint32_t GetOffset() const { return m_offset; }
  uint32_t GetFrameSize() const { return m_frameSize; }
  // Offset just past the frame.
  uint32_t GetSubsequentHeaderOffset() const { return m_offset + m_frameSize; }
  bool IsLast() const { return m_isLast; }

  CMPAStream* m_stream;
  std::unique_ptr<CMPAFrameHeader> m_header;

private:
  uint32_t m_offset;
  uint32_t m_frameSize = 0;
  bool m_isLast = false;
};
