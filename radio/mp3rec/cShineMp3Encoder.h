// The MP3 layer III encoder of the recordings: Shine, always two channels, one frame of
// interleaved 16-bit samples at a time. MPEG-1 at 32000 to 48000 Hz, MPEG-2 and 2.5 below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct shine_global_flags;

class cShineMp3Encoder {
public:
  cShineMp3Encoder() = default;
  ~cShineMp3Encoder();
  cShineMp3Encoder(const cShineMp3Encoder&) = delete;
  cShineMp3Encoder& operator=(const cShineMp3Encoder&) = delete;

  // Opens a stereo encoder; false when Shine does not take the rate and bit rate together.
  bool open(int sampleRate, int bitrateKbps);

  // Samples per frame and channel (1152 for MPEG-1, 576 below); 0 before open.
  int samplesPerFrame() const { return m_samplesPerFrame; }

  // Encodes one frame of samplesPerFrame() interleaved stereo samples; the frame's bytes stay
  // valid until the next call, `length` gets their number (it may be 0).
  const uint8_t* encode(int16_t* interleaved, size_t& length);

  // The bytes still held by the encoder at the end of a recording, with the last frame made
  // as long as its header says: the encoder can leave it a byte or two short, and a cut frame
  // would break the next piece joined after it.
  const uint8_t* flush(size_t& length);

private:
  // Follows the frame headers through the output, so that the end of the last frame is known.
  void track(const uint8_t* data, size_t length);

  shine_global_flags* m_shine = nullptr;
  int m_samplesPerFrame = 0;
  // Frame bytes without the padding slot, fixed by the rate and bit rate.
  uint64_t m_frameBytes = 0;
  bool m_padded = false;
  uint64_t m_emitted = 0;
  uint64_t m_nextHeader = 0;
  std::vector<uint8_t> m_tail;
};
