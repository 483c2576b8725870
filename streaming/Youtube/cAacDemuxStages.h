// The two parsing stages of the AAC demultiplexer over its download buffer: the index stage
// waits for the segment index and takes the track's audio configuration from the movie
// header; the frame stage turns each complete fragment (moof + mdat) into ADTS frames. The
// buffer holds only what the stages have not consumed. No I/O and no locking: the owner feeds
// received blocks and writes what a fragment yields.
#pragma once

#include "streaming/bassfc/adts_header.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class BoxStreamParser;

// One written ADTS frame: the sample's duration (track timescale, kept for reference) and the
// offset of its header in the ADTS file.
struct AacFrameIndexEntry {
  uint32_t duration;
  uint32_t offset;
};

class cAacDemuxStages {
public:
  enum eStage { eStageIndex, eStageFrames };

  // Log sink: level (1 error, 3 warning, 5 information, 7 trace) and the text.
  using LogFn = std::function<void(int level, const char* text)>;

  // A resource whose segment index has not ended within this many bytes is not the on-demand
  // layout: the transfer is not worth continuing.
  // Until the track's configuration is known (and for video tracks): AAC LC, index and
  // channels 0.
  static constexpr sAdtsConfig kNoConfig{1, 0, 0};

  static constexpr size_t kIndexSearchLimit = 8u * 1024 * 1024;
  // Bytes held for one fragment before it counts as unusable: the media data bound of one
  // box and room for its moof.
  static constexpr size_t kFragmentLimit = 72u * 1024 * 1024;

  explicit cAacDemuxStages(LogFn log = nullptr);
  ~cAacDemuxStages();
  cAacDemuxStages(const cAacDemuxStages&) = delete;
  cAacDemuxStages& operator=(const cAacDemuxStages&) = delete;

  // Back to the index stage with an empty buffer and no configuration.
  void reset();
  // Frees the buffer and the fragment parser; the stage and configuration stay.
  void freeBuffer();

  // Appends a received block; false (and the buffer freed) when memory runs out.
  bool append(const uint8_t* data, size_t length);

  // Index stage: 1 the segment index is complete and accepted (the buffer now starts after
  // it and the frame stage begins), 0 more data needed, -1 unusable content.
  int parseIndex();

  // Frame stage: 1 one fragment's frames are in `out` with their index `entries` (offsets from
  // `fileOffset`, the ADTS bytes already written); the caller writes them and then calls
  // dropFragment(). 0 more data needed, -1 unusable content.
  int extractFragment(uint64_t fileOffset, std::vector<uint8_t>& out, std::vector<AacFrameIndexEntry>& entries);
  // Drops the fragment that extractFragment gave.
  void dropFragment();

  eStage stage() const { return m_stage; }
  const sAdtsConfig& config() const { return m_config; }
  size_t buffered() const { return m_buffer.size(); }
  uint32_t fragmentsHandled() const { return m_handled; }
  uint32_t fragmentsMissed() const { return m_missed; }

private:
  void log(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  int indexWithoutSidx();
  int fragmentNotComplete();

  LogFn m_log;
  std::vector<uint8_t> m_buffer;
  eStage m_stage = eStageIndex;
  sAdtsConfig m_config = kNoConfig;
  bool m_hasConfig = false;
  // The movie's fragment defaults (trex), for runs that carry no per-sample values.
  uint32_t m_trexDuration = 0;
  uint32_t m_trexSize = 0;

  std::unique_ptr<BoxStreamParser> m_parser;  // of the fragment being read
  size_t m_feedOffset = 0;
  uint64_t m_fragmentEnd = UINT64_MAX;
  size_t m_dropEnd = 0;
  uint32_t m_handled = 0;
  uint32_t m_missed = 0;
};
