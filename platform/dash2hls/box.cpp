/*
 * Takes one box through its size, type and body, with m_stage deciding what the next piece means.
 * The driver asks BytesNeeded and hands Parse exactly that much. The contents object is made as
 * soon as the type is known but stays hidden until the box is done; fail() drops it for good.
 */
#include "platform/dash2hls/box.h"

#include "platform/dash2hls/box_contents.h"

namespace dash2hls {

namespace {

uint32_t readBe32(const uint8_t* bytes)
{
  return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

}  // namespace

Box::Box(uint64_t streamPosition, ChildParserFactory factory, unsigned depth)
  : m_position(streamPosition), m_factory(factory), m_depth(depth)
{
}

size_t Box::BytesNeeded() const
{
  switch (m_stage) {
    case eStageSize:
    case eStageType:
      return 4;
    case eStageBody:
      // Cannot wrap, because Parse refuses sizes below the header's 8 bytes.
      return m_size - kBoxHeader;
    case eStageDone:
    case eStageFailed:
      break;
  }
  return 0;
}

size_t Box::fail()
{
  m_stage = eStageFailed;
  m_contents.reset();
  return 0;
}

size_t Box::Parse(const uint8_t* bytes, size_t length)
{
  const size_t need = BytesNeeded();
  // A piece of another length is the driver's mistake, not the stream's: refused, state kept.
  if (need == 0 || length != need || bytes == nullptr) return 0;
  switch (m_stage) {
    case eStageSize:
      m_size = readBe32(bytes);
      // 0 (to the end of the file) and 1 (a 64-bit size follows) are not read in a stream.
      if (m_size < kBoxHeader || m_size - kBoxHeader > kMaxBoxBody) return fail();
      m_stage = eStageType;
      return length;
    case eStageType:
      m_type = readBe32(bytes);
      m_hasType = true;
      m_contents = makeContents(m_type, BodyPosition(), m_factory, m_depth);
      // Checked before the body is requested, so a box too short for its type is never buffered.
      if (m_contents && m_size - kBoxHeader < m_contents->FixedSize()) return fail();
      if (m_size == kBoxHeader) {
        // A box of size 8 has no body to wait for: BytesNeeded would be 0 and Parse would refuse
        // every piece. The contents therefore get an empty body now.
        if (m_contents && !m_contents->Parse(nullptr, 0)) return fail();
        m_stage = eStageDone;
        m_done = true;
        return length;
      }
      m_stage = eStageBody;
      return length;
    case eStageBody:
      if (m_contents && !m_contents->Parse(bytes, length)) return fail();
      m_stage = eStageDone;
      m_done = true;
      return length;
    case eStageDone:
    case eStageFailed:
      break;
  }
  return 0;
}

const ChildBoxParser* Box::Children() const
{
  const BoxContents* contents = Contents();
  return contents ? contents->Children() : nullptr;
}

void Box::ReleaseBorrowed()
{
  if (m_contents) m_contents->ReleaseBorrowed();
}

}  // namespace dash2hls
