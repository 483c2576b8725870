// The box model's byte source over a filter of the chain: reads and seeks block in the parent
// filter until the download brings the bytes, so the model parses a download as it grows.
#pragma once

#include "streaming/MyBassFilters/MyBassFilterBase.h"
#include "streaming/bassfc/isobmff.h"

class cIsobmffAds2Source : public isobmff::ByteSource {
public:
  explicit cIsobmffAds2Source(AdsIf2& filter) : m_filter(filter) {}

  // All `count` bytes or failure.
  bool read(void* buffer, uint32_t count) override;
  uint64_t tell() override { return m_position; }
  bool seek(uint64_t position) override;
  // The filter's length; unknown (kUnknownLength) while it answers 0.
  uint64_t length() override;

private:
  AdsIf2& m_filter;
  uint64_t m_position = 0;
};
