// Fragmented MP4 audio (an M4A file with a segment index and one movie fragment per segment)
// turned into an ADTS byte stream on the fly, one segment in memory at a time, for BASS's AAC
// decoder. The byte source is the box model's: the download cache for
// BASS_StreamCreateFileCacheMp4, memory in tests. The stream is taken to run at 16000 bytes
// per second: the length estimate and the mapping of stream offsets to segments use that rate.
#pragma once

#include "platform/bass/bass.h"
#include "streaming/bassfc/adts_header.h"
#include "streaming/bassfc/isobmff.h"

#include <cstdint>
#include <vector>

inline constexpr uint32_t kAdtsStreamBytesPerSecond = 16000;

class Mp4AdtsReader {
public:
  Mp4AdtsReader() = default;
  Mp4AdtsReader(const Mp4AdtsReader&) = delete;
  Mp4AdtsReader& operator=(const Mp4AdtsReader&) = delete;

  // Parses the head up to the segment index from the source (borrowed: it must outlive the
  // reader's use) and loads segment 0. False when the head does not parse, has not exactly one
  // movie header, has no segment index or its timescale is unknown, or segment 0 does not load.
  bool open(isobmff::ByteSource* source);
  // Builds the frames of segment n; false (nothing changed) when n is not a segment, its
  // fragment or media data cannot be read, or its samples cannot be repacked.
  bool loadSegment(int n);
  // Moves to an offset of the ADTS stream; a time past the last segment ends the stream.
  bool seek(uint64_t offset);
  // Up to `length` bytes, never across a segment end once bytes were delivered; -1 at the end.
  long read(void* buffer, uint32_t length);
  // Drops the parsed head and the frames (the reader can be opened again).
  void reset();

  uint64_t lengthEstimate() const { return m_lengthEstimate; }
  // One segment as the indexes tell it.
  struct sSegment {
    uint64_t position;  // of its first box
    uint32_t size;      // referenced size
    uint32_t duration;  // in the index's timescale
    bool toIndex;       // the reference is to another index, not to media
  };
  // The segments known so far: the first index's, and those of the indexes that followed them
  // as far as reading or seeking went (files with an index before every fragment).
  const std::vector<sSegment>& segments() const { return m_segments; }
  uint32_t timescale() const { return m_timescale; }
  // The segment index's timescale (the movie's when the index gives none).
  uint32_t indexTimescale() const { return m_indexTimescale; }
  size_t segmentCount() const { return m_segments.size(); }
  // The segment whose frames are held; -1 after a seek past the last one.
  int segmentNumber() const { return m_segment; }
  const std::vector<uint8_t>& frames() const { return m_frames; }
  size_t readPosition() const { return m_readPos; }
  const sAdtsConfig& adtsConfig() const { return m_adts; }
  // Whether the header fields came from the track's AudioSpecificConfig.
  bool configFromTrack() const { return m_configFromTrack; }
  const isobmff::Mp4Root& root() const { return m_root; }

private:
  void appendReferences(const isobmff::BoxSIDX& index, uint64_t indexEnd);
  bool extendIndex();
  bool buildFrames(isobmff::Box& fragment, const std::vector<uint8_t>& media, std::vector<uint8_t>& frames) const;

  isobmff::ByteSource* m_source = nullptr;
  isobmff::Mp4Root m_root;
  isobmff::BoxSIDX* m_index = nullptr;
  uint32_t m_timescale = 0;
  uint32_t m_indexTimescale = 0;
  uint64_t m_lengthEstimate = 0;
  std::vector<sSegment> m_segments;
  int m_segment = 0;
  bool m_ended = false;
  std::vector<uint8_t> m_frames;
  size_t m_readPos = 0;
  sAdtsConfig m_adts;
  bool m_configFromTrack = false;
};

// BASS user-file procedures over a reader that owns its download cache (user = what
// BASS_StreamCreateFileCacheMp4 made). Close deletes the cache (stopping its download and
// saving its info file) and the reader.
void CALLBACK Mp4AdtsCloseProc(void* user);
QWORD CALLBACK Mp4AdtsLengthProc(void* user);
DWORD CALLBACK Mp4AdtsReadProc(void* buffer, DWORD length, void* user);
BOOL CALLBACK Mp4AdtsSeekProc(QWORD offset, void* user);
