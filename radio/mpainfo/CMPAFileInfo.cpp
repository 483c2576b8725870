/*
 * Opens an MPEG audio file, narrows it to the range between its tags, and finds frames in that
 * range. The constructors run build, which needs the tag list before it can look for the first
 * frame. That frame's header then serves findFrame as the pattern for the last, next and previous
 * frame.
 */
#include "radio/mpainfo/CMPAFileInfo.h"

CMPAFileInfo::CMPAFileInfo(const char* path) : m_stream(new CMPAFileStream(path))
{
  build();
}

CMPAFileInfo::CMPAFileInfo(CMPAStream* stream) : m_stream(stream)
{
  // The stream is taken over even when this throws: build has deleted it by then.
  build();
}

CMPAFileInfo::~CMPAFileInfo()
{
  release();
}

void CMPAFileInfo::release()
{
  delete m_vbrHeader;
  m_vbrHeader = nullptr;
  delete m_firstFrame;
  m_firstFrame = nullptr;
  delete m_tags;
  m_tags = nullptr;
  // Deleted last, because the frames hold a pointer to it.
  delete m_stream;
  m_stream = nullptr;
}

void CMPAFileInfo::build()
{
  try {
    m_tags = new CMPATagList(m_stream);
    // Searching from the audio begin: bytes of a leading tag (a cover picture) are never audio.
    m_firstFrame = new CMPAFrameInfo(m_stream, m_tags->GetBegin(), true, false, false, nullptr);
    if (m_firstFrame->GetOffset() >= m_tags->GetEnd())
      throw CMPAException(CMPAException::eNoFrameInTolerance, m_stream->GetFilename());
    m_vbrHeader = CVBRHeader::FindHeader(m_firstFrame);
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so everything built so
    // far is freed here.
    release();
    throw;
  }
}

CMPAFrameInfo* CMPAFileInfo::findFrame(int kind, const CMPAFrameInfo* prevFrame, uint32_t offset)
{
  const uint32_t begin = m_tags->GetBegin();
  const uint32_t end = m_tags->GetEnd();
  const CMPAFrameHeader* first = m_firstFrame != nullptr ? m_firstFrame->m_header.get() : nullptr;
  auto forward = [&](uint32_t from) {
    // No pattern header is passed, so a frame of another format is accepted.
    return new CMPAFrameInfo(m_stream, from < begin ? begin : from, true, false, false, nullptr);
  };
  switch (kind) {
    case eFirst:
      return forward(begin);
    case eLast:
      // Walks backwards from 24 bytes before the audio end: with end 5000 the search starts at
      // 4976.
      return new CMPAFrameInfo(m_stream, end >= 24 ? end - 24 : 0, true, false, true, first);
    case eNext: {
      if (prevFrame == nullptr) return nullptr;
      const uint32_t next = prevFrame->GetSubsequentHeaderOffset();
      try {
        // Expects a compatible header within 3 bytes of the computed place; failing that, the
        // handler searches forward from there for any format.
        return new CMPAFrameInfo(m_stream, next, true, true, false, first);
      } catch (const CMPAException&) {
        return forward(next);
      }
    }
    case ePrevious:
      if (prevFrame == nullptr || prevFrame->GetOffset() < 24) return nullptr;
      return new CMPAFrameInfo(m_stream, prevFrame->GetOffset() - 24, true, false, true, first);
    case eAtOffset:
      return forward(offset);
    default:
      return nullptr;
  }
}

CMPAFrameInfo* CMPAFileInfo::GetFrame(int kind, CMPAFrameInfo* prevFrame, bool deletePrev, uint32_t offset)
{
  CMPAFrameInfo* frame = nullptr;
  try {
    frame = findFrame(kind, prevFrame, offset);
  } catch (const CMPAException&) {
    frame = nullptr;
  }
  // Bytes of a tag are never a frame.
  if (frame != nullptr && (frame->GetOffset() < m_tags->GetBegin() || frame->GetOffset() >= m_tags->GetEnd())) {
    delete frame;
    frame = nullptr;
  }
  // Only now, since findFrame reads prevFrame. The caller's pointer is invalid afterwards, even
  // when null is returned.
  if (deletePrev) delete prevFrame;
  return frame;
}
