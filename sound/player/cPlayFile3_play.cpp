// Plain playback: a file or URL from a start position to its end or a stop position, with a
// progress callback that may move the position and navigation keys handed to it.
#include "sound/player/cPlayFile3.h"

#include "app/keyboard/kbd_codes.h"
#include "app/log/sdlog.h"
#include "app/text/codepage.h"
#include "app/text/url_redact.h"
#include "platform/bass/bass_fx.h"
#include "platform/clock/clock.h"
#include "sound/bassio/bass_positions.h"
#include "sound/bassio/bass_wrapper.h"
#include "sound/player/cPlayFile3_loop.h"
#include "sound/player/play_context.h"
#include "sound/speech/transcript.h"

#include <cstring>

namespace {

constexpr int kStartNearEnd = -2;
constexpr unsigned kNearEndMs = 15000;

// The closing 0 is what ends the copying in setIgnoreKeys. check_keyboard_ takes these keys out of
// the queue and lets playback go on.
constexpr int kIgnoredByInternetNodes[] = {eScanSetBookmark, eScanJumpCancel, eScanJumpRepeat, eScanFuncSleep,
                                           eScanJoystickUp,  eScanJoystickDown, 0};

// Where a callback's shift of the position leads: ePlayRewindBackward or ePlayRewindForward
// (the position set to that end) when it leaves the stream, else ePlayContinue.
int shiftPastEnd(int shift, int& positionMs, unsigned durationMs)
{
  // Landing exactly on either end is allowed: a shift of -3000 from 3000 gives 0 and stays inside,
  // from 2999 it leaves the stream. The end test adds in 64 bits, so a large shift cannot
  // overflow.
  if (shift < 0 && -shift > positionMs) {
    positionMs = 0;
    return ePlayRewindBackward;
  }
  if (shift > 0 && static_cast<int64_t>(positionMs) + shift > durationMs) {
    positionMs = static_cast<int>(durationMs);
    return ePlayRewindForward;
  }
  return ePlayContinue;
}

}  // namespace

// Runs on the BASS sync thread when the stop position is reached. It takes m_lock so that it
// cannot overlap the freeing in closeStream, and it returns no result itself: playLoop notices the
// stop in its next round.
void CALLBACK cPlayFile3::stopSyncProc(HSYNC, DWORD channel, DWORD, void* user)
{
  auto* self = static_cast<cPlayFile3*>(user);
  std::lock_guard lock(self->m_lock);
  BASS_ChannelStop(channel);
  self->logState(__LINE__);
}

bool cPlayFile3::armStopSync(int stopMs)
{
  if (!BASS_ChannelSetAttribute(m_stream, BASS_ATTRIB_TEMPO, getTempo())) return false;
  if (!updateStreamPlayPos()) return false;
  // BASS takes seconds, so 90500 ms are passed as 90.5. The sync is tied to the stream and goes
  // when the stream is freed.
  const QWORD stopBytes = BASS_ChannelSeconds2Bytes(m_stream, stopMs * 0.001);
  return BASS_ChannelSetSync(m_stream, BASS_SYNC_POS, stopBytes, stopSyncProc, this) != 0;
}

int cPlayFile3::play(const char* fullpath, int startMs, int stopMs, bool keepTempo, bool navToCallback,
                     int contextType, int bitrate, int breakByConditions, int64_t knownSize)
{
  sdlog_message("%s: %s", "cPlayFile3::play", redact_url(fullpath ? fullpath : "").c_str());
  m_bitrate = 0;
  m_durationMs = 0;
  SDLOG_ASSERT(fullpath && (strlen(fullpath) > 0));
  if (!fullpath) {
    callback(4, 0, 0);
    sdlog_error("%s:%d ePlayError", "cPlayFile3::play", __LINE__);
    return ePlayError;
  }
  const std::wstring path = cp1251_to_wstring(fullpath);

  long status = 0;
  m_stream = WRP_BASS_StreamCreate3(path.c_str(), breakByConditions, &status, knownSize, nullptr);
  if (status == kPlayStatusForbidden) {
    closeStream();
    return ePlayForbidden;
  }
  // The two cancel values are not streams and must be sorted out before the handle is used. The
  // start position is kept, so that PlayFileOrUrl gives the caller its place back.
  if (m_stream == BASS_HANDLE_USER_CANCELLED_WIFI) {
    m_positionMs = startMs;
    sdlog_message("%s:%d BASS_HANDLE_USER_CANCELLED_WIFI", "cPlayFile3::play", __LINE__);
    return ePlayCancelled;
  }
  if (m_stream == BASS_HANDLE_USER_CANCELLED) {
    m_positionMs = startMs;
    sdlog_message("%s:%d BASS_HANDLE_USER_CANCELLED", "cPlayFile3::play", __LINE__);
    return check_keyboard_();
  }
  if (m_stream == 0) {
    sdlog_error("%s:%d ePlayBadFile 1", "cPlayFile3::play", __LINE__);
    return ePlayBadFile;
  }

  int result = ePlayContinue;
  {
    cPlayContextGuard context(play_context_for(contextType), __FILE__, __LINE__, &m_speedKeys);
    m_positionMs = startMs;
    // A bitrate below 8 kbit/s gives no whole bytes per millisecond: measure instead.
    if (bitrate >= 8) {
      m_bitrate = bitrate;
      // At 128 kbit/s there are 16 bytes per millisecond, so a file of 1920000 bytes lasts 120000
      // ms.
      m_durationMs = static_cast<unsigned>(BASS_StreamGetFilePosition(m_stream, BASS_FILEPOS_END) / (bitrate / 8));
    } else {
      m_durationMs = Bass_ChannelDurationMs(m_stream, &m_bitrate, Bass_ChannelLengthSeconds(m_stream));
    }
    // A file of 60000 ms starts at 45000; one of 15000 ms or less starts at 0, which also keeps
    // the unsigned subtraction from wrapping.
    if (startMs == kStartNearEnd) m_positionMs = m_durationMs <= kNearEndMs ? 0 : static_cast<int>(m_durationMs - kNearEndMs);

    if (m_callback) result = shiftPastEnd(callback(3, 0, m_stream), m_positionMs, m_durationMs);
    if (result == ePlayContinue) {
      logStartLine(fullpath);
      if (m_positionMs != 0) updateStreamPlayPos();
      if (stopMs > 0 && !armStopSync(stopMs)) {
        result = ePlayError;
      } else {
        resume();
        transcript_line(transcript_file(redact_url(fullpath), m_positionMs));
        if (!keepTempo) applyRate();
        result = playLoop(fullpath, stopMs, navToCallback);
        BASS_ChannelStop(m_stream);
        logState(__LINE__);
        // The position is read while the stream still exists. After a move past an end it stays at
        // the end that shiftPastEnd set, and after an error it stays as the loop left it.
        if (result != ePlayError && result != ePlayRewindForward && result != ePlayRewindBackward) {
          m_positionMs = streamPositionMs();
        }
      }
    }
    closeStream();
    if (result != ePlayFragmentCompleted && result != ePlayRewindForward && result != ePlayRewindBackward) {
      callback(4, 0, 0);
    }
  }
  sdlog_message("%s:%d return PlayResult=%d", "cPlayFile3::play", __LINE__, result);
  return result;
}

int cPlayFile3::playLoop(const char* path, int stopMs, bool navToCallback)
{
  int pendingNav = 3;
  for (;;) {
    Sleep(kPlayPollMs);
    m_positionMs = streamPositionMs();
    // Tested before the end of the file, so a round that meets both conditions reports the range
    // as completed.
    if (stopMs > 0 && m_positionMs >= stopMs) return ePlayRangeCompleted;
    // With a duration of 60000 the end counts from 59500, and the sleep lets the remaining half
    // second sound before play stops the stream. A failed position of -1 wraps to 499 in this
    // unsigned sum, so with a duration of 500 or more it falls through to the error test below.
    if (static_cast<unsigned>(m_positionMs) + kPlayEndMarginMs >= m_durationMs) {
      Sleep(kPlayEndMarginMs);
      return ePlayFragmentCompleted;
    }
    if (m_positionMs == -1) return ePlayError;

    const int key = check_keyboard_();
    if (navToCallback && (key == ePlayKeyNext || key == ePlayKeyPrevious)) {
      // Held until the callback runs later in this round, which then gets 0 for Next or 1 for
      // Previous in place of the usual 3.
      pendingNav = key == ePlayKeyNext ? 0 : 1;
    } else if (key != ePlayContinue) {
      callback(4, 0, m_stream);
      return key;
    }
    sleepWarning();
    tellPlaying();
    // Stalled means waiting for data, as with a slow network, and must not end the play.
    if (const int state = logState(__LINE__); state != BASS_ACTIVE_PLAYING && state != BASS_ACTIVE_STALLED) {
      return ePlayFragmentCompleted;
    }
    if (!m_callback) continue;
    const int shift = callback(pendingNav, m_positionMs, m_stream);
    // Back to a plain poll round, so that one key press is handed over once.
    pendingNav = 3;
    if (const int past = shiftPastEnd(shift, m_positionMs, m_durationMs); past != ePlayContinue) return past;
    if (shift != 0) {
      // The target is known to lie within the stream here, because shiftPastEnd has already
      // returned for moves beyond it.
      m_positionMs += shift;
      if (!updateStreamPlayPos()) return ePlayError;
      logStartLine(path);
    }
  }
}

// Next and Previous are not handed to a callback here, so they end the play and come back as its
// result. On ePlayError the caller's position and duration stay unchanged.
int PlayFileOrUrl(const char* path, int* positionInOut, int stopMs, unsigned* durationOut, int bitrate,
                  int breakByConditions, int64_t knownSize)
{
  cPlayFile3 player;
  player.setHelpId("HLPID_INTERNET_MODE");
  player.setIgnoreKeys(kIgnoredByInternetNodes);
  const int result = player.play(path, positionInOut ? *positionInOut : 0, stopMs, false, false, 0, bitrate,
                                 breakByConditions, knownSize);
  if (result != ePlayError) {
    if (positionInOut) *positionInOut = player.m_positionMs;
    if (durationOut) *durationOut = player.m_durationMs;
  }
  return result;
}
