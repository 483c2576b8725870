// The box model's byte source over the file-form player: reads and seeks wait in the player
// until the download brings the bytes, so the model parses an episode as it downloads.
#pragma once

#include "streaming/bassfc/isobmff.h"

class AdsIf;

class cIsobmffAdsSource : public isobmff::ByteSource {
public:
  explicit cIsobmffAdsSource(AdsIf& source) : m_source(source) {}

  // All `count` bytes or failure.
  bool read(void* buffer, uint32_t count) override;
  uint64_t tell() override { return m_position; }
  bool seek(uint64_t position) override;

private:
  AdsIf& m_source;
  uint64_t m_position = 0;
};
