#include "sound/signals/signals.h"

#include "app/log/sdlog.h"
#include "app/settings/cSettingsRuntime.h"
#include "platform/bass/bass.h"
#include "platform/clock/clock.h"
#include "platform/wince/wince.h"
#include "sound/signals/signal_gain.h"
#include "sound/signals/signal_images.h"
#include "sound/speech/transcript.h"

#include <memory>

namespace {

constexpr const char* kSource = "beeps\\beep_bass";
constexpr int kNoSignal = 0;

// Frees a scaled copy once BASS has freed the auto-freed stream that plays it.
void CALLBACK releaseCopy(HSYNC, DWORD, DWORD, void* user)
{
  delete[] static_cast<std::uint16_t*>(user);
}

// Lets the output play out what was queued before the next sound may start.
void settleOutput()
{
  BASS_INFO info{};
  BASS_GetInfo(&info);
  Sleep(info.latency + info.minbuf + 50);
  Sleep(50);
}

// Waits while the channel plays; a signalled break event ends the wait early.
void waitWhilePlaying(HSTREAM stream, HANDLE breakEvent)
{
  while (BASS_ChannelIsActive(stream) == BASS_ACTIVE_PLAYING) {
    if (!breakEvent) {
      Sleep(10);
      continue;
    }
    if (WaitForSingleObject(breakEvent, 10) == WAIT_OBJECT_0) return;
  }
}

// Plays the image; a signal number, when given, goes to the transcript as the sound starts.
int playImage(const std::uint16_t* wav, DWORD words, DWORD flags, HANDLE breakEvent, double gain, int signal)
{
  std::unique_ptr<std::uint16_t[]> copy;
  if (gain != 1.0) copy = beep_scaled_copy(wav, words, gain);
  const std::uint16_t* played = copy ? copy.get() : wav;

  const HSTREAM stream = BASS_StreamCreateFile(TRUE, played, 0, static_cast<QWORD>(words) * 2, flags);
  if (!stream) {
    sdlog_error("%s: BASS_StreamCreateFile failed with code %d", kSource, BASS_ErrorGetCode());
    return 0;
  }
  const bool autoFree = (flags & BASS_STREAM_AUTOFREE) != 0;
  if (autoFree && copy) {
    if (!BASS_ChannelSetSync(stream, BASS_SYNC_FREE | BASS_SYNC_ONETIME, 0, &releaseCopy, copy.get())) {
      sdlog_error("%s: BASS_ChannelSetSync failed with code %d", kSource, BASS_ErrorGetCode());
      BASS_StreamFree(stream);
      return 0;
    }
    copy.release();
  }

  int result = 1;
  if (!BASS_ChannelPlay(stream, FALSE)) {
    sdlog_error("%s: BASS_ChannelPlay failed with code %d", kSource, BASS_ErrorGetCode());
    result = 0;
  } else {
    if (signal != kNoSignal) transcript_line(transcript_signal(signal));
    if (autoFree) return 1;
    waitWhilePlaying(stream, breakEvent);
  }
  BASS_StreamFree(stream);
  copy.reset();
  settleOutput();
  return result;
}

}  // namespace

int PlaySignal(int signal, DWORD flags, HANDLE breakEvent)
{
  const std::span<const std::uint16_t> image = signal_image(signal);
  if (image.empty()) return 0;
  const double gain = beep_signal_gain(cSettingsRuntime::getInstance(true)->getValue("rel_signals_vol", "0"));
  return playImage(image.data(), static_cast<DWORD>(image.size()), flags, breakEvent, gain, signal);
}

int BeepSignal(int signal)
{
  return PlaySignal(signal, 0, nullptr);
}

int beep_bass_play(const std::uint16_t* wav, DWORD words, DWORD flags, HANDLE breakEvent, double gain)
{
  return playImage(wav, words, flags, breakEvent, gain, kNoSignal);
}
