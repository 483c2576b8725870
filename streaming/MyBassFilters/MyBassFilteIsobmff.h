// The MP4 filter: turns a fragmented MP4 audio download (fragment and media-data pairs, with a
// segment index before them or without one) into AAC in ADTS frames in a temporary file, segment by segment as the
// download brings them, and indexes every frame so that playback can start at any time. A plain
// MP4 (its samples listed in the movie's sample table) is passed through as it is, for the
// decoder, which seeks in it by the table.
#pragma once

#include "streaming/MyBassFilters/MyBassFilterFileOutput.h"
#include "streaming/bassfc/adts_header.h"
#include "streaming/bassfc/isobmff.h"

#include <atomic>
#include <vector>

class MyBassFilteIsobmff : public MyBassFilterFileOutput {
public:
  // The length estimate while the worker runs: bytes per second of the movie's duration.
  static constexpr uint64_t kEstimateBytesPerSecond = 32000;

  MyBassFilteIsobmff();
  ~MyBassFilteIsobmff() override;

  // An estimate while the worker runs, the bytes written once it has finished.
  uint64_t length_provider() override;
  int64_t read_provider(void* buffer, uint32_t length, uint32_t limit) override;
  bool seek_provider(uint64_t offset) override;
  bool tellg_provider(uint64_t* position) override;
  // Nothing of its own while it passes a plain MP4 through: the download is the output.
  std::wstring self_output_file() override;

  // Returns only once the first segment is in the output or the worker has ended.
  int self_open_provider() override;
  MyBassFilterWorkerResult Worker() override;

  // The header fields of the frames written; from the track unless it carries no config.
  const sAdtsConfig& adts_config() const { return m_adts; }
  bool adts_config_from_track() const { return m_adts_from_track; }
  // Set by the worker, before the opening returns, when the download is a plain MP4: every
  // request then goes to the parent unchanged, and there is no index.
  bool passes_through() const { return m_pass_through.load(); }

private:
  MyBassFilterWorkerResult convertAll();
  // One segment: its fragment and media data read from the source, frames written and indexed.
  MyBassFilterWorkerResult convertSegment(isobmff::ByteSource& source, uint64_t offset, uint32_t duration);
  // Fragments walked one after the other from the first, for files without a segment index.
  MyBassFilterWorkerResult convertFragments(isobmff::ByteSource& source, uint64_t offset, uint32_t timeBase);
  uint32_t fragmentDuration(isobmff::Box& fragment, uint32_t samples);
  bool sampleSizes(isobmff::ByteSource& source, isobmff::Box& fragment, size_t mediaSize,
                   std::vector<uint32_t>& sizes);
  void self_reset_output() override;

  // Passed as a segment's duration when the fragment itself gives it.
  static constexpr uint32_t kDurationFromFragment = UINT32_MAX;

  uint64_t m_media_time = 0;
  isobmff::Mp4Root m_root;
  isobmff::BoxSIDX* m_sidx = nullptr;
  uint32_t m_time_scale = 0;
  uint64_t m_output_length = 0;
  uint64_t m_first_segment_offset = 0;
  sAdtsConfig m_adts;
  bool m_adts_from_track = false;
  std::atomic<bool> m_pass_through{false};
};
