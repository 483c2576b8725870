// What the MP3 editing needs to know of an MPEG audio file: where its audio lies between the
// tags, its first frame and VBR header, and a walk over its frames. Errors throw CMPAException.
#pragma once

#include "radio/mpainfo/CMPAException.h"
#include "radio/mpainfo/CMPAFrameInfo.h"
#include "radio/mpainfo/CMPAStream.h"
#include "radio/mpainfo/CMPATagList.h"
#include "radio/mpainfo/CVBRHeader.h"

#include <cstdint>
#include <memory>

class CMPAFileInfo {
public:
  enum FrameKind { eFirst = 0, eLast = 1, eNext = 2, ePrevious = 3, eAtOffset = 4 };

  // Reads the tags, the first frame and the VBR header of the file; throws on failure.
  explicit CMPAFileInfo(const char* path);
  // The same over a stream it takes over.
  explicit CMPAFileInfo(CMPAStream* stream);
  ~CMPAFileInfo();

  // A new frame of the kind asked for, or null when there is none in the audio range. next
  // and previous go from prevFrame; eAtOffset searches forward from offset. With deletePrev,
  // prevFrame is deleted in every case.
  CMPAFrameInfo* GetFrame(int kind, CMPAFrameInfo* prevFrame = nullptr, bool deletePrev = false,
                          uint32_t offset = 0);

  CMPAStream* m_stream;
  CMPATagList* m_tags = nullptr;
  CMPAFrameInfo* m_firstFrame = nullptr;
  CVBRHeader* m_vbrHeader = nullptr;

private:
  void build();
  void release();
  CMPAFrameInfo* findFrame(int kind, const CMPAFrameInfo* prevFrame, uint32_t offset);
};
