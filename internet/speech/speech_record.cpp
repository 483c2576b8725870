// Recording five seconds of speech from the microphone and asking for their text.
#include "app/bridge/cBoardCtl.h"
#include "app/log/sdlog.h"
#include "app/text/IconvConverter.h"
#include "app/text/base64.h"
#include "app/text/cu_convert.h"
#include "internet/menu/VoiceMenuNode.h"
#include "internet/speech/speech_codecs.h"
#include "internet/speech/speech_input.h"
#include "platform/bass/bass.h"
#include "platform/clock/clock.h"
#include "sound/messages/playmsg.h"
#include "sound/signals/signals.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

const char kSpeechWavPath[] = "/Internal Card/RUNTIME/sprec.wav";
const char kSpeechBeforePath[] = "/Internal Card/RUNTIME/before.wav";
const char kSpeechFlacPath[] = "/Internal Card/RUNTIME/sprec.flac";

namespace {

// Both rates are tied to the 48 kHz to 16 kHz resampler functions, and 16000 is also named in the
// Content-Type of the recognition request, so neither can be changed alone.
constexpr DWORD kRecordRate = 48000;
constexpr int kOutRate = 16000;
constexpr uint32_t kPollMs = 200;
// A recording that has not filled after this many times its length has stalled.
constexpr uint32_t kStallFactor = 4;

// Shared with the recording callback, which alone writes the samples until `full` is set.
struct sRecordState {
  std::vector<int16_t> samples;
  size_t total = 0;
  size_t taken = 0;
  std::atomic<bool> full{false};
};

// Copies each delivered block behind the ones before it and cuts the last one to fit: with a total
// of 240000, 239000 taken and 2400 arriving, 1000 are copied and `full` is set. Later blocks are
// ignored, so the samples stay unchanged from then on. TRUE keeps the channel running;
// recordToWave stops it.
BOOL CALLBACK onRecorded(HRECORD, const void* buffer, DWORD length, void* user)
{
  auto* state = static_cast<sRecordState*>(user);
  if (state->full.load(std::memory_order_acquire)) return TRUE;
  // The channel is started without format flags, which in BASS means 16-bit samples of two bytes
  // each.
  const size_t count = length / 2;
  const size_t take = state->taken + count < state->total ? count : state->total - state->taken;
  std::memcpy(state->samples.data() + state->taken, buffer, take * 2);
  state->taken += take;
  // The release store pairs with the acquire loads in recordToWave, so a thread that sees `full`
  // also sees the copied samples.
  if (state->taken >= state->total) state->full.store(true, std::memory_order_release);
  return TRUE;
}

void trace(const char* text)
{
  RetailMsgLog(kTagSpeechRecognitionAPI, "ERROR", text);
}

}  // namespace

bool recordToWave(const std::string& wavPath, int durationMs)
{
  // Asked for first, so that a missing library ends the call before the beep and before the
  // recording device is opened.
  const sSpeechResamplerApi* resample = speech_resampler_api();
  if (!resample) return false;
  cBoardCtl& board = cBoardCtl::getInstance(true);
  if (!BASS_RecordInit(0)) {
    trace("Can't initialize recording device");
    sdlog_error("recordToWave: Can't initialize recording device");
    return false;
  }
  sRecordState state;
  // 5000 ms give 240000 samples. A zero or negative duration gives 0, which skips BASS_RecordStart
  // below and ends as a failure.
  state.total = static_cast<size_t>(durationMs > 0 ? durationMs : 0) * kRecordRate / 1000;
  state.samples.assign(state.total, 0);
  // The filter state runs on from block to block, so it is reset once and the blocks must be
  // resampled in order.
  WebRtcSpl_State48khzTo16khz resampler{};
  resample->reset(&resampler);
  std::vector<int32_t> scratch(kWebRtcResampleScratch);

  BeepSignal(1);
  Sleep(100);
  board.audioSetPassThrough(false);
  // From here on each way out has to call BASS_RecordFree and audioSelectRecord(1), as the two
  // failure paths and the normal one do.
  board.audioSelectRecord(0);

  sdlog_message("recordToWave: start recording");
  const HRECORD channel = state.total > 0 ? BASS_RecordStart(kRecordRate, 1, 0, onRecorded, &state) : 0;
  sdlog_message("recordToWave: BASS_RecordStart() returned %u", static_cast<unsigned>(channel));
  if (channel == 0) {
    BASS_RecordFree();
    board.audioSelectRecord(1);
    sdlog_error("recordToWave: failed");
    return false;
  }
  std::printf("Record started\n");
  // For 5000 ms this is 20000 ms, or 100 polls. The wait adds up the requested sleeps and does not
  // read a clock.
  const uint32_t giveUp = static_cast<uint32_t>(durationMs) * kStallFactor;
  uint32_t waited = 0;
  while (!state.full.load(std::memory_order_acquire) && waited < giveUp) {
    Sleep(kPollMs);
    waited += kPollMs;
  }
  // The callback writes into `state` on this stack, so the channel has to stop before the function
  // returns.
  BASS_ChannelStop(channel);
  sdlog_message("recordToWave: end recording");
  std::printf("Record stoped\n");
  BASS_RecordFree();
  board.audioSelectRecord(1);
  if (!state.full.load(std::memory_order_acquire)) {
    sdlog_error("recordToWave: the recording stalled after %zu of %zu samples", state.taken, state.total);
    return false;
  }
  sdlog_message("recordToWave: rec_data.total_sample_count=%d", static_cast<int>(state.total));

  // Whole blocks only: samples left over after the last full block are missing from the 16 kHz
  // file but stay in the 48 kHz one.
  const size_t blocks = state.total / kWebRtcResampleIn;
  std::vector<int16_t> out(blocks * kWebRtcResampleOut);
  for (size_t block = 0; block < blocks; ++block)
    resample->resample(state.samples.data() + block * kWebRtcResampleIn, out.data() + block * kWebRtcResampleOut,
                       &resampler, scratch.data());

  sdlog_message("recordToWave: save to wave");
  writeWavFile(wavPath, kOutRate, 16, 1, out.data(), static_cast<uint32_t>(out.size() * 2));
  sdlog_message("recordToWave: save to wave done");
  writeWavFile(kSpeechBeforePath, static_cast<int>(kRecordRate), 16, 1, state.samples.data(),
               static_cast<uint32_t>(state.total * 2));
  sdlog_message("recordToWave: exit");
  return true;
}

std::wstring waveToText(const std::string& wavPath)
{
  static const char kTag[] = "waveToText";
  sdlog_message("%s: wav file %s", kTag, wavPath.c_str());
  int rate = 0;
  if (wavToFlac(wavPath, kSpeechFlacPath, rate) != 0) {
    trace("Error converting WAV file to FLAC!");
    return {};
  }
  sdlog_message("%s: flac file %s", kTag, kSpeechFlacPath);
  std::string transcript;
  if (!SendAudioToGoogleSpeech(kSpeechFlacPath, transcript)) {
    trace("Error sending audio data");
    return {};
  }
  sdlog_message("%s: SendAudioToGoogleSpeech returned %s", kTag, iconv_utf8_to_cp1251(transcript).c_str());
  return cu_utf8_to_unicode(transcript);
}

std::wstring VoiceToText(int durationMs)
{
  sdlog_message("Enter VoiceToText, duration_ms = %d", durationMs);
  std::wstring text;
  InetPlayer::stop(InetPlayer::instance());
  if (recordToWave(kSpeechWavPath, kSpeechRecordMs)) {
    sdlog_message("recordToWave ok");
    SayMessageOrSignal("MSGID_RECOGNITION", true);
    text = waveToText(kSpeechWavPath);
  } else {
    sdlog_message("recordToWave error");
  }
  // Failed recording and failed recognition both arrive here as an empty text, so one check covers
  // them.
  if (text.empty()) SayMessageOrSignal("MSGID_SPEECH_REC_FAILED", true);
  return text;
}

std::string VoiceToBase64()
{
  InetPlayer::stop(InetPlayer::instance());
  std::vector<uint8_t> bytes;
  // The file is read back whole, so the Base64 covers the WAV header as well as the samples.
  if (!recordToWave(kSpeechWavPath, kSpeechRecordMs) || !ReadAudioFile(kSpeechWavPath, bytes)) return {};
  return base64_encode_std(bytes.data(), bytes.size());
}
