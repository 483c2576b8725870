// The MP3 layer III encoder of the recordings: Shine, always two channels, one frame of
// interleaved 16-bit samples at a time. MPEG-1 at 32000 to 48000 Hz, MPEG-2 and 2.5 below.
#pragma once

#include <cstddef>
#include <cstdint>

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

  // The bytes still held by the encoder at the end of a recording.
  const uint8_t* flush(size_t& length);

private:
  shine_global_flags* m_shine = nullptr;
  int m_samplesPerFrame = 0;
};
