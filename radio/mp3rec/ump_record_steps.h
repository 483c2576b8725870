// The steps of a recording, for the recording loop and for the tests and the benchmark that
// drive them directly: the encoder set-up, the output file, the frame pipeline (gain, widening
// to stereo, encoding) and the 128 KiB output buffer.
#pragma once

#include "platform/bass/bass.h"
#include "radio/mp3rec/cShineMp3Encoder.h"
#include "radio/mp3rec/ump_gain.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct FileDescriptor;

// One WriteFile per this many bytes of MP3.
constexpr size_t kUmpOutputBufferSize = 131072;
// Enough for one MPEG-1 frame of stereo samples, or a mono one widened in place.
constexpr size_t kUmpInputBufferSize = 6912;

// Milliseconds spent in each part of the loop since the last report.
struct UmpTimingStats {
  uint32_t idle = 0;
  uint32_t callback = 0;
  uint32_t bassExtra = 0;
  uint32_t getdata = 0;
  uint32_t encode = 0;
  uint32_t write = 0;
  uint32_t log = 0;
  uint32_t fagc = 0;
  uint32_t lastTick = 0;
};

struct UmpInputBuffer {
  alignas(int16_t) std::array<uint8_t, kUmpInputBufferSize> bytes{};
  size_t fill = 0;
};

// One recording's state, owned by the call.
struct UmpRecorderState {
  std::unique_ptr<uint8_t[]> output;
  size_t outputFill = 0;
  HRECORD channel = 0;
  FileDescriptor* file = nullptr;
  UmpAgcState agc;
  bool agcAvailable = false;
  uint64_t frames = 0;
  int sourceChannels = 1;
  int encoderChannels = 2;
  int samplesPerFrame = 0;
  bool error = false;
  uint64_t samplesEncoded = 0;
  cShineMp3Encoder encoder;
};

// Resets the state for a source, sets the AGC up for a mono one, opens the encoder and
// allocates the output buffer; false when the encoder refuses the format or memory is short.
bool UMP_InitEncoder(UmpRecorderState& state, bool monoSource, int bitrateKbps, int sampleRate);

// Creates the file (its folders first, an old file deleted) and writes the recording header:
// 1 open, 0 the medium is missing, negative after a reported error.
int UMP_OpenOutputFile(UmpRecorderState& state, const std::string& path);

// Encodes whole frames from the recording channel for at most 2000 ms; 0, or the BASS error
// code of a failed fetch (the error flag is then set). `gain`: 0 AGC, 1..9 fixed.
int UMP_EncodeAvailable(UmpRecorderState& state, UmpInputBuffer& input, UmpTimingStats& timing, int gain);

// Gains, widens, encodes and writes the complete frame waiting in `input`, then empties it.
void ump_encode_frame(UmpRecorderState& state, UmpInputBuffer& input, UmpTimingStats& timing, int gain);

// Copies `length` bytes into the output buffer, writing it out with one WriteFile each time it
// is full; false after a failed or short write.
bool UMP_BufferedWrite(FileDescriptor* file, uint8_t* buffer, const void* data, size_t length, size_t& fill);

// Writes what the encoder and the output buffer still hold; false when that write failed.
bool ump_write_rest(UmpRecorderState& state);
