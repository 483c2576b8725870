// The pass-through filter: the last filter of every chain, whose procedures BASS reads. Every
// request goes to the parent; the first one after a new start time prebuffers the parent to
// it, so that BASS's view of the stream begins there.
#pragma once

#include "streaming/MyBassFilters/MyBassFilterBase.h"

class MyBassFilterNull : public MyBassFilterBase {
public:
  MyBassFilterNull();
  ~MyBassFilterNull() override = default;

  // A new start of playback: the next request prebuffers again.
  void set_start_time(uint32_t startMs);
  uint32_t start_time() const { return m_start_time; }
  bool prebuffered() const { return m_prebuffered; }

  uint64_t length_provider() override;
  int64_t read_provider(void* buffer, uint32_t length, uint32_t limit) override;
  bool seek_provider(uint64_t offset) override;
  bool tellg_provider(uint64_t* position) override;

  int self_wait_downloader(DWORD timeoutMs) override;
  int self_open_provider() override { return eStateOpened; }
  void self_close_provider() override {}

private:
  // True once the parent is positioned at the start time; a failure is tried again at the
  // next request.
  bool prebuffer();

  uint32_t m_start_time = 0;
  bool m_prebuffered = false;
};
