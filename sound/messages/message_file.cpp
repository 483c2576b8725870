/*
 * Plays a file or URL outside the speech phrases, as a BASS decoding stream wrapped in a tempo
 * stream. PlayMessageFile opens the source, applies the stored narrator rate, takes the speed
 * keys, polls until the sound ends or is broken off, and then undoes these steps. URLs are opened
 * by an installed hook, and their addresses are redacted before they reach the log or transcript.
 * g_rate_aloud is shared state: loaded before playing and saved afterwards.
 */
#include "sound/messages/message_file.h"

#include "app/keyboard/cBoardBridge.h"
#include "app/keyboard/cPlayerEvents.h"
#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/text/url_redact.h"
#include "platform/bass/bass.h"
#include "platform/bass/bass_fx.h"
#include "platform/clock/clock.h"
#include "sound/speech/cSoundChannelLockStatic.h"
#include "sound/speech/transcript.h"

#include <cstring>

// Overwritten from the setting once a file's streams are open, so a value assigned between files
// does not last; a change made during playback is saved at the end.
int g_rate_aloud = 7;

namespace {

// Tempo factors of the rate index on the file scale; index 4 is normal speed.
constexpr double kRateFactors[16] = {0.5, 0.595, 0.707, 0.841, 1.0,   1.091, 1.189, 1.297,
                                     1.414, 1.542, 1.682, 1.834, 2.0, 2.289, 2.621, 3.0};
constexpr int kRateAloudDefault = 7;
constexpr uint32_t kPollMs = 10;

int clamp_rate(int index) { return index < 0 ? 0 : index > 15 ? 15 : index; }

bool is_url(const char* path)
{
  return std::strncmp(path, "http://", 7) == 0 || std::strncmp(path, "https://", 8) == 0;
}

HSTREAM open_source(const char* path)
{
  // Decode-only, because the tempo stream pulls the data from the source and is the one that is
  // played.
  if (!is_url(path)) return BASS_StreamCreateFile(FALSE, path, 0, 0, BASS_STREAM_DECODE);
  const MessageUrlHooks hooks = message_url_hooks().get();
  return hooks.openUrlStream ? hooks.openUrlStream(path, BASS_STREAM_DECODE) : 0;
}

// Plays until the end or, when breakable, a waiting key or player event.
void play_until_done(HSTREAM tempo, bool breakable)
{
  BASS_ChannelPlay(tempo, TRUE);
  for (;;) {
    const DWORD state = BASS_ChannelIsActive(tempo);
    if (state == BASS_ACTIVE_STOPPED) return;
    // A stalled stream has only run short of data, as a slow download may, and is waited for. Any
    // other state, such as paused, is logged and ends the wait, which might otherwise never
    // finish.
    if (state != BASS_ACTIVE_PLAYING && state != BASS_ACTIVE_STALLED) {
      sdlog_assert_failed(__FILE__, __LINE__, "bass_state == 0");
      return;
    }
    if (breakable) {
      if (kbd_pending_key() != 0) return;
      // Events stay pending for the caller's loop, which reports them.
      if (cPlayerEvents::getInstance().kbdHook(tempo, true)) return;
    }
    Sleep(kPollMs);
  }
}

}  // namespace

cHookSlot<MessageUrlHooks>& message_url_hooks()
{
  static cHookSlot<MessageUrlHooks> slot;
  return slot;
}

double message_rate_factor(int index) { return kRateFactors[clamp_rate(index)]; }

// Index 7 has factor 1.297 and gives 29.7 per cent; index 4 gives 0 and index 0 gives -50.
float GetRateAloudTempo() { return static_cast<float>((message_rate_factor(g_rate_aloud) - 1.0) * 100.0); }

int SayMessageFileOrUrl(const char* path, bool breakable)
{
  if (breakable && kbd_peek_key(0, true) != 0) return 1;
  // A null path is logged as an empty string; PlayMessageFile then returns 0 for it.
  sdlog_message("%s(%s)", "SayMessageFileOrUrl", redact_url(path ? path : "").c_str());
  return PlayMessageFile(path, breakable);
}

int PlayMessageFile(const char* path, bool breakable)
{
  if (!path) return 0;
  const HSTREAM source = open_source(path);
  if (!source) return 0;
  // With BASS_FX_FREESOURCE, freeing the tempo stream frees the source as well, so the normal path
  // ends with a single BASS_StreamFree.
  const HSTREAM tempo = BASS_FX_TempoCreate(source, BASS_FX_FREESOURCE);
  if (!tempo) {
    // The source would otherwise stay open for good.
    BASS_StreamFree(source);
    return 0;
  }
  // These two options give up some sound quality for less processor work.
  BASS_ChannelSetAttribute(tempo, BASS_ATTRIB_TEMPO_OPTION_USE_AA_FILTER, 0.0f);
  BASS_ChannelSetAttribute(tempo, BASS_ATTRIB_TEMPO_OPTION_USE_QUICKALGO, 1.0f);
  cSettingsRuntime* settings = cSettingsRuntime::getInstance(true);
  // A stored 20 is played as 15, and the clamped value is what gets written back afterwards.
  g_rate_aloud = clamp_rate(settings->getInt("rate_aloud", kRateAloudDefault));
  BASS_ChannelSetAttribute(tempo, BASS_ATTRIB_TEMPO, GetRateAloudTempo());
  board_bridge().UpdateVolumeRegisters();
  // The speed keys are the file's owner's now, and it takes none.
  SoundChannelPushFlags(0, 0, __FILE__, __LINE__, nullptr, nullptr);
  transcript_line(transcript_file(redact_url(path), 0));
  play_until_done(tempo, breakable);
  BASS_ChannelStop(tempo);
  // Matches the SoundChannelPushFlags above. play_until_done returns to this point however
  // playback ends, and a return added between the two would leave the speed keys taken.
  SoundChannelPopContext(__FILE__, __LINE__);
  BASS_ChannelSetPosition(tempo, 0, BASS_POS_BYTE);
  BASS_StreamFree(tempo);
  settings->setInt("rate_aloud", g_rate_aloud, true);
  return 1;
}
