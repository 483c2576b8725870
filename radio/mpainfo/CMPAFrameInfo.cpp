/*
 * Locates one frame, works out its length and, on request, looks at what follows it.
 */
#include "radio/mpainfo/CMPAFrameInfo.h"

#include "radio/mpainfo/CMPAException.h"

CMPAFrameInfo::CMPAFrameInfo(CMPAStream* stream, uint32_t offset, bool checkNext, bool exact, bool reverse,
                             const CMPAFrameHeader* compareHeader)
    : m_stream(stream), m_offset(offset)
{
  // m_offset is passed by reference and ends up at the header actually found.
  m_header = std::make_unique<CMPAFrameHeader>(stream, m_offset, exact, reverse, compareHeader);
  m_frameSize = m_header->CalcFrameSize();
  if (!checkNext) return;
  try {
    // A following header that is missing or incompatible leaves this frame valid.
    uint32_t next = m_offset + m_frameSize;
    CMPAFrameHeader following(stream, next, true, false, m_header.get());
  } catch (const CMPAEndOfFileException&) {
    m_isLast = true;
  } catch (const CMPAException&) {
  }
}
