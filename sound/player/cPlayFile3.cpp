/*
 * Holds what the play loops share: one BASS stream with its position, rate and last logged state.
 * The rate is kept as an offset from normal speed and becomes a tempo when it is applied. Logging
 * the state of a live stream also polls the speed keys, so a speed change takes effect wherever a
 * loop logs. m_lock covers logging and freeing because BASS runs sync procedures on a thread of
 * its own. A stream is given up through closeStream, which the destructor calls too.
 */
#include "sound/player/cPlayFile3.h"

#include "app/keyboard/cBoardBridge.h"
#include "app/keyboard/kbd_codes.h"
#include "app/keyboard/sleep_timer.h"
#include "app/log/sdlog.h"
#include "app/text/url_redact.h"
#include "platform/bass/bass_fx.h"
#include "sound/bassio/bass_errors.h"
#include "sound/bassio/bass_positions.h"
#include "sound/bassio/bass_wrapper.h"
#include "sound/messages/playmsg.h"
#include "sound/player/play_context.h"
#include "sound/signals/signals.h"
#include "sound/speech/cSoundChannelLockStatic.h"
#include "sound/speech/speech_keys.h"

#include <future>

namespace {

// Playback factors by file-scale rate index; index 4 is normal speed.
constexpr float kTempoFactors[16] = {0.5f,   0.595f, 0.707f, 0.841f, 1.0f,   1.091f, 1.189f, 1.297f,
                                     1.414f, 1.542f, 1.682f, 1.834f, 2.0f,   2.289f, 2.621f, 3.0f};
constexpr int kNormalRateIndex = 4;
constexpr int kMaxRateIndex = 15;

// A null array leaves the list empty. An eScanAny entry is kept as the last one, since it already
// matches whatever key is looked up.
void replaceKeys(std::vector<int>& list, const int* keys)
{
  list.clear();
  for (; keys && *keys; ++keys) {
    list.push_back(*keys);
    if (*keys == eScanAny) break;
  }
}

}  // namespace

const char* BassActiveName(int state)
{
  // The initial m_lastState of -1 matches no case, so the first change logged by an object reads
  // "unknown->...".
  switch (static_cast<DWORD>(state)) {
    case BASS_ACTIVE_STOPPED: return "BASS_ACTIVE_STOPPED";
    case BASS_ACTIVE_PLAYING: return "BASS_ACTIVE_PLAYING";
    case BASS_ACTIVE_STALLED: return "BASS_ACTIVE_STALLED";
    case BASS_ACTIVE_PAUSED: return "BASS_ACTIVE_PAUSED";
    case BASS_ACTIVE_PAUSED_DEVICE: return "BASS_ACTIVE_PAUSED_DEVICE";
    default: return "unknown";
  }
}

cPlayFile3::cPlayFile3() = default;

cPlayFile3::~cPlayFile3()
{
  closeStream();
}

void cPlayFile3::setIgnoreKeys(const int* keys)
{
  replaceKeys(m_ignoreKeys, keys);
}

void cPlayFile3::setStopKeys(const int* keys)
{
  replaceKeys(m_stopKeys, keys);
}

void cPlayFile3::setRate(int index)
{
  // Index 6 is stored as offset 2. The range is not checked here but in getTempo, when the rate is
  // used; without a stream the offset waits for the next one.
  m_rateOffset = index - kNormalRateIndex;
  if (bass_is_stream(m_stream)) applyRate();
}

float cPlayFile3::getTempo()
{
  int index = m_rateOffset + kNormalRateIndex;
  if (index < 0 || index > kMaxRateIndex) {
    index = index < 0 ? 0 : kMaxRateIndex;
    rateLimitSignal();
  }
  // The clamped offset is stored back, so that key presses beyond a limit do not pile up. Offset
  // 12 gives index 16, which becomes 15: the offset is now 11, the result 200 per cent, and one
  // slower press takes effect at once.
  m_rateOffset = index - kNormalRateIndex;
  return (kTempoFactors[index] - 1.0f) * 100.0f;
}

void cPlayFile3::applyRate()
{
  const float tempo = getTempo();
  const bool success = BASS_ChannelSetAttribute(m_stream, BASS_ATTRIB_TEMPO, tempo) != FALSE;
  SDLOG_ASSERT(success);
}

void cPlayFile3::rateLimitSignal()
{
  cPlayContextGuard context(g_playCtxOwnKeys, __FILE__, __LINE__);
  // Noted before pausing, so that a stream which was paused or not yet started is not set going by
  // the signal.
  const bool playing = bass_is_stream(m_stream) && BASS_ChannelIsActive(m_stream) == BASS_ACTIVE_PLAYING;
  if (playing) BASS_ChannelPause(m_stream);
  PlaySignal(eSignalError, 0, nullptr);
  if (playing) BASS_ChannelPlay(m_stream, FALSE);
}

void cPlayFile3::errorSignal()
{
  PlaySignal(eSignalError, 0, nullptr);
}

void cPlayFile3::pollSpeedKeys()
{
  if (!bass_is_stream(m_stream) || !m_speedKeys) return;
  switch (btnhub_poll(m_speedKeys, 1)) {
    case SCAN_SPEED_SLOWER: --m_rateOffset; break;
    case SCAN_SPEED_FASTER: ++m_rateOffset; break;
    case SCAN_SPEED_RESET: m_rateOffset = 0; break;
    default: return;
  }
  applyRate();
}

int cPlayFile3::logState(unsigned line)
{
  std::lock_guard lock(m_lock);
  if (!bass_is_stream(m_stream)) return 0;
  // Polled before the state is read, so the logged state is the one left after a rate change. The
  // nested locking in closeStream and stopSyncProc relies on m_lock being recursive.
  pollSpeedKeys();
  const auto state = static_cast<int>(BASS_ChannelIsActive(m_stream));
  if (state != m_lastState) {
    sdlog_message("BASS Stream: %s->%s (line number %u)", BassActiveName(m_lastState), BassActiveName(state), line);
    m_lastState = state;
  }
  return state;
}

bool cPlayFile3::updateStreamPlayPos()
{
  if (!Bass_ChannelSetPositionMS(m_stream, m_positionMs)) {
    Bass_LogFailure("cPlayFile3::updateStreamPlayPos", "BASS_ChannelSetPosition");
    return false;
  }
  sdlog_message("cPlayFile: set stream position %d.%d", m_positionMs / 1000, (m_positionMs % 1000) / 100);
  return true;
}

void CALLBACK cPlayFile3::freedSyncProc(HSYNC, DWORD, DWORD, void* user)
{
  static_cast<std::promise<void>*>(user)->set_value();
}

// Must not run on the sync thread or with m_lock held: the wait at the end would block the very
// syncs it waits for.
void cPlayFile3::closeStream()
{
  if (!bass_is_stream(m_stream)) return;
  unsetPlayTime2Sec();
  BASS_ChannelStop(m_stream);
  // A sync already posted may still be on its way to this object. Syncs run in order on the
  // library's one sync thread, so once the stream's FREE sync has run, none is left.
  std::promise<void> freed;
  const bool barrier =
      BASS_ChannelSetSync(m_stream, BASS_SYNC_FREE | BASS_SYNC_ONETIME, 0, freedSyncProc, &freed) != 0;
  {
    std::lock_guard lock(m_lock);
    logState(__LINE__);
    BASS_StreamFree(m_stream);
    m_stream = 0;
  }
  // Waits outside the lock because a pending sync may need m_lock to finish. The wait also keeps
  // the local promise alive until freedSyncProc has used it; if the sync could not be set, nobody
  // would fulfil the promise, so there is no wait.
  if (barrier) freed.get_future().wait();
}

void cPlayFile3::pause()
{
  if (!bass_is_stream(m_stream)) return;
  BASS_ChannelPause(m_stream);
  logState(__LINE__);
}

void cPlayFile3::resume()
{
  if (!bass_is_stream(m_stream)) return;
  board_bridge().UpdateVolumeRegisters();
  // FALSE continues from the current position instead of restarting the stream.
  BASS_ChannelPlay(m_stream, FALSE);
  logState(__LINE__);
}

void cPlayFile3::tellPlaying()
{
  if (m_whilePlaying && m_positionMs >= 0 && bass_is_stream(m_stream)) m_whilePlaying(m_positionMs);
}

void cPlayFile3::sleepWarning()
{
  if (!bass_is_stream(m_stream) || !SleepTimerExpired()) return;
  BASS_ChannelPause(m_stream);
  {
    // The block ends the prompt's play context before playback resumes.
    cPlayContextGuard context(g_playCtxPrompts, __FILE__, __LINE__);
    logState(__LINE__);
    SayMessageOrSignal("MSGID_SLEEP_IN_MINUTE", true);
    board_bridge().UpdateVolumeRegisters();
  }
  resume();
}

int cPlayFile3::callback(int event, int positionMs, DWORD stream)
{
  // Without a callback the answer is 0, which the loops take as no shift.
  if (!m_callback) return 0;
  return m_callback(event, positionMs, m_callbackUser, static_cast<int>(stream));
}

int cPlayFile3::streamPositionMs()
{
  return Bass_ChannelGetPositionMS(m_stream);
}

void cPlayFile3::logStartLine(const char* path)
{
  sdlog_message("Start play %s at %d.%.3d, stream duration %d.%.3d\r\n", redact_url(path).c_str(),
                m_positionMs / 1000, m_positionMs % 1000, static_cast<int>(m_durationMs / 1000), static_cast<int>(m_durationMs % 1000));
}
