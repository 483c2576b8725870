/*
 * Turns 16-bit samples from a BASS recording channel into MP3 data in a file. UMP_InitEncoder
 * comes first, then UMP_OpenOutputFile, then repeated UMP_EncodeAvailable calls, and
 * ump_write_rest at the end. The same UmpInputBuffer must be passed each time, because an
 * incomplete frame waits in it between calls. A failed fetch, or a failed write of the header or
 * of a frame, also sets state.error, which only UMP_InitEncoder clears.
 */
#include "radio/mp3rec/ump_record_steps.h"

#include "app/win32any/file_io.h"
#include "platform/clock/clock.h"
#include "radio/mp3rec/device_recording_header.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t kEncodeSliceMs = 2000;
constexpr uint32_t kIdleSleepMs = 2;

// Milliseconds since `start`, added to `counter`; returns the tick now.
uint32_t account(uint32_t& counter, uint32_t start)
{
  const uint32_t now = GetTickCount();
  // Unsigned subtraction stays right when the tick counter wraps: start 0xFFFFFFF0 and now 0x10
  // give 32.
  counter += now - start;
  return now;
}

}  // namespace

bool UMP_InitEncoder(UmpRecorderState& state, bool monoSource, int bitrateKbps, int sampleRate)
{
  // The old handle is dropped without being closed, so a file still open must be closed before
  // this call.
  state.file = nullptr;
  state.error = false;
  state.frames = 0;
  state.samplesEncoded = 0;
  state.encoderChannels = 2;
  state.sourceChannels = monoSource ? 1 : 2;
  // A failed AGC set-up does not fail the call; gain 0 then leaves the samples as they are.
  state.agcAvailable = monoSource && UMP_InitAgc(state.agc, sampleRate);
  if (!state.encoder.open(sampleRate, bitrateKbps)) return false;
  state.samplesPerFrame = state.encoder.samplesPerFrame();
  state.outputFill = 0;
  // The nothrow form turns a failed allocation into a false result instead of an exception.
  state.output.reset(new (std::nothrow) uint8_t[kUmpOutputBufferSize]);
  return state.output != nullptr;
}

int UMP_OpenOutputFile(UmpRecorderState& state, const std::string& path)
{
  const int folders = create_dir_tree(path, true, eIoReportAll, true);
  if (folders < 0) return folders;
  delete_file(path, eIoReportQuietMissing, true);
  const int opened = f_open_a(&state.file, path.c_str(), CREATE_ALWAYS | IO_OPEN_WRITE, eIoReportAll);
  if (opened != 1) return opened;
  // A header that could not be written fails the recording: without it the file is no
  // recording, and one stopped before its first frame would be filed empty.
  if (f_write(state.file, kDeviceRecordingHeader.data(), kDeviceRecordingHeader.size(), nullptr) != 1)
    state.error = true;
  // 1 speaks only for the opening; a failed header write shows in state.error.
  return 1;
}

int UMP_EncodeAvailable(UmpRecorderState& state, UmpInputBuffer& input, UmpTimingStats& timing, int gain)
{
  const uint32_t start = GetTickCount();
  // Bytes of one source frame: 1152 samples need 2304 bytes in mono and 4608 in stereo.
  const size_t need = static_cast<size_t>(state.samplesPerFrame) * 2 * static_cast<size_t>(state.sourceChannels);
  for (;;) {
    const uint32_t fetchStart = GetTickCount();
    // Cannot go below zero, since fill is under need between calls. With need 2304 and 1000 bytes
    // waiting, 1304 are asked for.
    const DWORD wanted = static_cast<DWORD>(need - input.fill);
    const DWORD got = BASS_ChannelGetData(state.channel, input.bytes.data() + input.fill, wanted);
    account(timing.getdata, fetchStart);
    // Has to be tested before the short-fetch case: as a DWORD, -1 is the largest value and would
    // be added to fill as a length.
    if (got == static_cast<DWORD>(-1)) {
      state.error = true;
      return BASS_ErrorGetCode();
    }
    if (got < wanted) {
      // The partial frame is kept, and the next call asks only for what is missing.
      input.fill += got;
      const uint32_t idleStart = GetTickCount();
      Sleep(kIdleSleepMs);
      account(timing.idle, idleStart);
      return 0;
    }
    input.fill += got;
    ump_encode_frame(state, input, timing, gain);
    // Checked after a whole frame, so no frame is cut by the time limit. A write that failed
    // inside ump_encode_frame does not change this 0.
    if (GetTickCount() - start >= kEncodeSliceMs) return 0;
  }
}

void ump_encode_frame(UmpRecorderState& state, UmpInputBuffer& input, UmpTimingStats& timing, int gain)
{
  auto* samples = reinterpret_cast<int16_t*>(input.bytes.data());
  if (state.sourceChannels == 1) {
    const size_t count = input.fill / 2;
    const uint32_t gainStart = GetTickCount();
    // Gain touches mono sources only; a value outside 0..9 leaves the samples unchanged.
    if (gain == 0 && state.agcAvailable)
      UMP_ApplyAgc(state.agc, samples, count);
    else if (gain >= 1 && gain <= 9)
      UMP_ApplyFixedGain(samples, count, ump_fixed_gain_multiplier(gain));
    account(timing.fagc, gainStart);
    // Comes after the gain, which works on the `count` mono samples. Widening in place doubles the
    // data: 2304 bytes become 4608, which the input buffer must have room for.
    ump_widen_to_stereo(samples, count);
    input.fill += count * 2;
  }
  const uint32_t encodeStart = GetTickCount();
  size_t length = 0;
  const uint8_t* frame = state.encoder.encode(samples, length);
  // The tick that ends the encoding also starts the write time, so no time falls between the two
  // counters.
  const uint32_t writeStart = account(timing.encode, encodeStart);
  ++state.frames;
  if (length > 0 && !UMP_BufferedWrite(state.file, state.output.get(), frame, length, state.outputFill))
    state.error = true;
  account(timing.write, writeStart);
  // Counts samples per channel, so a stereo frame adds no more than a mono one.
  state.samplesEncoded += static_cast<uint64_t>(state.samplesPerFrame);
  input.fill = 0;
}

bool UMP_BufferedWrite(FileDescriptor* file, uint8_t* buffer, const void* data, size_t length, size_t& fill)
{
  // On entry fill must be below the buffer size, and it is again on return. With fill 131000 and
  // 417 bytes, 72 complete the block, which is written, and the other 345 start the next one.
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (length > 0) {
    const size_t part = std::min(length, kUmpOutputBufferSize - fill);
    std::memcpy(buffer + fill, bytes, part);
    fill += part;
    bytes += part;
    length -= part;
    if (fill < kUmpOutputBufferSize) break;
    // Reset before the write, so that fill stays in range after a failure too; the failed block is
    // not kept for another try.
    fill = 0;
    // f_write reports a failed write as "WriteFile" and a short one as "no data" itself.
    if (f_write(file, buffer, static_cast<DWORD>(kUmpOutputBufferSize), nullptr) != 1) return false;
  }
  return true;
}

bool ump_write_rest(UmpRecorderState& state)
{
  // An encoder that never got a frame has nothing to give, and the file stays header-only.
  size_t length = 0;
  const uint8_t* rest = state.frames > 0 ? state.encoder.flush(length) : nullptr;
  bool ok = true;
  if (length > 0) ok = UMP_BufferedWrite(state.file, state.output.get(), rest, length, state.outputFill);
  if (state.outputFill == 0) return ok;
  const DWORD fill = static_cast<DWORD>(state.outputFill);
  state.outputFill = 0;
  // The write stands before `ok` so that it is still tried when an earlier block failed.
  return f_write(state.file, state.output.get(), fill, nullptr) == 1 && ok;
}
