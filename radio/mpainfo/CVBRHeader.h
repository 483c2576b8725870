// The VBR information in the first frame of an MPEG file: a Xing/Info header (with LAME
// information) or a Fraunhofer VBRI header, each with a table from playing time to position.
#pragma once

#include "radio/mpainfo/CTag.h"

#include <cstdint>
#include <memory>
#include <vector>

class CMPAStream;
class CMPAFrameInfo;

class CVBRHeader {
public:
  virtual ~CVBRHeader();
  // Byte position (from the first frame) for a percentage 0..100 of the playing time.
  virtual uint32_t SeekPosition(float percent) const = 0;

  // The header of the first frame, Xing/Info first, else VBRI; null when neither is there
  // or when it does not fit in the data.
  static CVBRHeader* FindHeader(const CMPAFrameInfo* firstFrame);

  uint32_t m_bytes = 0;
  uint32_t m_frames = 0;
  CMPAStream* m_stream = nullptr;
  uint32_t m_offset = 0;
  uint32_t m_quality = 0;
  std::vector<uint32_t> m_toc;
  uint32_t m_tableSize = 0;

protected:
  CVBRHeader(CMPAStream* stream, uint32_t offset);
};

class CXINGHeader : public CVBRHeader {
public:
  // Null unless "Xing" or "Info" stands after the side information of the frame.
  static CXINGHeader* FindHeader(const CMPAFrameInfo* firstFrame);
  ~CXINGHeader() override;
  uint32_t SeekPosition(float percent) const override;
  // True for "Info" (constant bit rate).
  bool IsInfo() const { return m_info; }

  std::unique_ptr<CLAMETag> m_lameTag;

private:
  CXINGHeader(CMPAStream* stream, uint32_t offset);
  bool m_info = false;
};

class CVBRIHeader : public CVBRHeader {
public:
  // Null unless "VBRI" stands 36 bytes after the frame's start. Throws code 4 when its table
  // does not fit in the data.
  static CVBRIHeader* FindHeader(const CMPAFrameInfo* firstFrame);
  ~CVBRIHeader() override;
  uint32_t SeekPosition(float percent) const override;

  uint32_t m_version = 0;
  float m_delay = 0.0f;
  uint32_t m_scaleFactor = 0;
  uint32_t m_bytesPerEntry = 0;
  uint32_t m_framesPerEntry = 0;
  uint32_t m_lengthSec = 0;

private:
  CVBRIHeader(CMPAStream* stream, uint32_t offset);
  uint32_t m_samplesPerFrame = 0;
  uint32_t m_sampleRate = 0;
};
