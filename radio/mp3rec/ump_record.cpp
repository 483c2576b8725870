#include "radio/mp3rec/ump_record.h"

#include "app/bridge/cBoardCtl.h"
#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/win32any/file_io.h"
#include "platform/clock/clock.h"
#include "radio/mp3rec/ump_record_steps.h"
#include "sound/bassio/bass_errors.h"
#include "sound/messages/playmsg.h"
#include "sound/volume/sound_volume.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* kFunction = "UMP_RecordFromDefaultInput";
constexpr DWORD kRecordBufferMs = 5000;
constexpr uint32_t kBlinkMs = 1000;

// The gain of this recording: unity for a plug in the line-in jack, else `mic_gain` (0 AGC).
// A rate without AGC parameters records an AGC choice at unity gain.
int chooseGain(const UmpRecorderState& state)
{
  if (cBoardCtl::getInstance(true).audioIsLineInJack()) {
    sdlog_message("%s: linear gain = %u", kFunction, 1u);
    return 1;
  }
  const int gain = std::clamp(cSettingsRuntime::getInstance(true)->getInt("mic_gain", 0), 0, 9);
  if (gain != 0) {
    sdlog_message("%s: mic gain = %u", kFunction, static_cast<unsigned>(gain));
    return gain;
  }
  if (!state.agcAvailable) sdlog_warning("%s: AGC enabled but not initialized!", kFunction);
  sdlog_message("%s: mic AGC activated", kFunction);
  return 0;
}

// Play pauses or resumes; a line-input recording leaves the pass-through while it speaks so
// that the prompt is heard alone. A failed resume stays paused.
void togglePause(const UmpRecorderState& state, bool& paused)
{
  const bool stereo = state.sourceChannels == 2;
  if (stereo) SoundSourceReset();
  if (!paused) {
    paused = BASS_ChannelPause(state.channel) != FALSE;
    SayMessageOrSignal("MSGID_REC_PAUSED", true);
    if (stereo) SoundSelectLineIn();
    return;
  }
  SayMessageOrSignal("MSGID_REC_RESUMED", true);
  if (stereo) SoundSelectLineIn();
  if (BASS_ChannelPlay(state.channel, FALSE)) paused = false;
}

double percentOf(uint32_t part, uint32_t total)
{
  return total == 0 ? 0.0 : 100.0 * part / total;
}

// The share of each part of the loop since the last report, then a fresh count.
void logTiming(UmpTimingStats& timing, uint64_t samplesEncoded)
{
  const uint32_t total = timing.idle + timing.callback + timing.bassExtra + timing.getdata + timing.encode +
                         timing.write + timing.log + timing.fagc;
  if (total != 0) {
    const uint32_t start = GetTickCount();
    sdlog_message("idle: %.2f callback:  %.2f, bass extra: %.2f, getdata: %.2f,encode: %.2f, write: %.2f, log: %.2f, "
                  "fagc_time: %.2f, total encoded %llu",
                  percentOf(timing.idle, total), percentOf(timing.callback, total), percentOf(timing.bassExtra, total),
                  percentOf(timing.getdata, total), percentOf(timing.encode, total), percentOf(timing.write, total),
                  percentOf(timing.log, total), percentOf(timing.fagc, total),
                  static_cast<unsigned long long>(samplesEncoded));
    timing = UmpTimingStats{};
    timing.log = GetTickCount() - start;
  }
  timing.lastTick = GetTickCount();
}

// The loop of a started recording; the result of its finish.
int runRecording(UmpRecorderState& state, UmpContinueFn continueFn, void* context, int gain)
{
  cBoardCtl& board = cBoardCtl::getInstance(true);
  UmpInputBuffer input;
  UmpTimingStats timing;
  timing.lastTick = GetTickCount();
  bool paused = false;
  bool stopping = false;
  bool ledOn = false;
  uint32_t lastBlink = GetTickCount();
  // A key already held when the recording starts (Play of the editor) is no press.
  int previousHeld = kbd_held_key();
  for (;;) {
    if (!stopping) {
      const int held = kbd_held_key();
      if (held == eScanPlay && previousHeld == eScanNone) togglePause(state, paused);
      previousHeld = held;
      const uint32_t callbackStart = GetTickCount();
      const int goOn = continueFn(context, state.samplesEncoded);
      timing.callback += GetTickCount() - callbackStart;
      if (goOn == 0) {
        if (!BASS_ChannelPause(state.channel)) sdlog_assert_failed(".\\UniversalMediaPlayerAPI\\UMPRecordMP3", 408, "0");
        break;
      }
      if (UMP_EncodeAvailable(state, input, timing, gain) != 0 || state.error) {
        BASS_ChannelPause(state.channel);
        stopping = true;
      }
    } else {
      const DWORD active = BASS_ChannelIsActive(state.channel);
      if (active == BASS_ACTIVE_STOPPED || active == BASS_ACTIVE_PAUSED) break;
      // A fetch that fails again while the input still delivers ends the recording too.
      if (active == BASS_ACTIVE_PLAYING && UMP_EncodeAvailable(state, input, timing, gain) != 0) break;
    }
    if (GetTickCount() - lastBlink >= kBlinkMs) {
      lastBlink = GetTickCount();
      ledOn = !ledOn;
      board.userSetled(ledOn);
      logTiming(timing, state.samplesEncoded);
    }
  }
  // The recording is on the medium before anyone is told it is finished.
  const bool written = ump_write_rest(state) && f_flush(state.file) == 1;
  const int result = !written || state.error ? eUmpRecordWriteError : eUmpRecordOk;
  sdlog_message(result == eUmpRecordOk ? "Samples encoded (ok): %llu\r\n" : "Samples encoded (error): %llu\r\n",
                static_cast<unsigned long long>(state.samplesEncoded));
  return result;
}

// Opens the input and records; the result code. The device is released on every path after
// a successful BASS_RecordInit.
int recordFromInput(UmpRecorderState& state, int sampleRate, UmpContinueFn continueFn, void* context, int gain)
{
  BASS_SetConfig(BASS_CONFIG_REC_BUFFER, kRecordBufferMs);
  if (!BASS_RecordInit(-1)) {
    const int code = BASS_ErrorGetCode();
    sdlog_error("%s: BASS_RecordInit(-1) failed with error %s(%d)", kFunction, Bass_ErrorCodeName(code), code);
    return eUmpRecordSetupFailed;
  }
  BASS_RecordSetInput(0, BASS_INPUT_ON, 1.0f);
  state.channel = BASS_RecordStart(static_cast<DWORD>(sampleRate), static_cast<DWORD>(state.sourceChannels), 0,
                                   nullptr, nullptr);
  if (state.channel == 0) {
    BASS_RecordFree();
    return eUmpRecordSetupFailed;
  }
  sdlog_message("Start encoding\r\n");
  const int result = runRecording(state, continueFn, context, gain);
  BASS_RecordFree();
  return result;
}

}  // namespace

int UMP_RecordFromDefaultInput(const std::string& path, bool monoSource, int bitrateKbps, int sampleRate,
                               UmpContinueFn continueFn, void* context)
{
  UmpRecorderState state;
  int result = eUmpRecordSetupFailed;
  if (UMP_InitEncoder(state, monoSource, bitrateKbps, sampleRate)) {
    const int gain = chooseGain(state);
    const int opened = UMP_OpenOutputFile(state, path);
    if (opened < 1) {
      result = opened < 0 ? eUmpRecordFileError : eUmpRecordNoMedium;
    } else {
      result = recordFromInput(state, sampleRate, continueFn, context, gain);
      f_close(state.file);
    }
  } else {
    sdlog_error("%s: no encoder for %d kbit/s at %d Hz", kFunction, bitrateKbps, sampleRate);
  }
  state.output.reset();
  cBoardCtl::getInstance(true).userSetled(true);
  return result;
}
