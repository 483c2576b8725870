// Playback of one talking-book fragment with progressive rewinding: Left and Right jump by
// growing steps, a held key previews one second at each position, and a jump past either end
// returns with the distance still to go for the neighbouring fragment.
#include "sound/player/cPlayFile3_loop.h"
#include "sound/player/cPlayFile3_rewind.h"

#include "app/keyboard/kbd.h"
#include "app/keyboard/kbd_codes.h"
#include "app/log/sdlog.h"
#include "app/text/codepage.h"
#include "app/text/url_redact.h"
#include "platform/bass/bass_fx.h"
#include "platform/clock/clock.h"
#include "sound/bassio/bass_errors.h"
#include "sound/bassio/bass_positions.h"
#include "sound/bassio/bass_wrapper.h"
#include "sound/messages/aloud.h"
#include "sound/player/play_context.h"
#include "sound/player/rewind_steps.h"
#include "sound/speech/transcript.h"

#include <algorithm>
#include <chrono>

namespace {

constexpr const char* kPlay2Name = "cPlayFile3::play2";
constexpr int kStopKeys[] = {eScanFuncJoystickUp, eScanFuncJoystickDown, eScanForward, eScanBackward, eScanStop, 0};

// Where a target position of a fragment lands: ePlayRewindBackward (restOut the part before
// the start), ePlayRewindForward (restOut the part past the end) or ePlayContinue with the
// target moved into the fragment.
int carryRule(int& target, unsigned durationMs, int* restOut)
{
  // Signed 64-bit arithmetic keeps the limit below zero for a fragment shorter than the margin:
  // 3000 ms gives -2000, where unsigned subtraction would wrap to a huge value.
  const int64_t duration = durationMs;
  // Exactly -5000 still counts as inside and moves to 0. A step from 12 s back by 15 s gives -3000
  // and starts again at 0, while one from 7 s gives -8000 and carries backward with that rest.
  if (target < -kCarryMarginMs) {
    *restOut = target;
    return ePlayRewindBackward;
  }
  if (target < 0) target = 0;
  // In a 60000 ms fragment a target of 55000 already carries, with rest 0, and 70000 carries with
  // rest 10000. The max keeps a target inside the end margin from giving a negative rest, which
  // would read as a backward distance.
  if (target >= duration - kCarryMarginMs) {
    *restOut = static_cast<int>(std::max<int64_t>(0, target - duration));
    return ePlayRewindForward;
  }
  return ePlayContinue;
}

// A start position counted from the end: -2 is 15 s, -3 is 5 s before it.
int startFromEnd(int startMs, unsigned durationMs)
{
  const unsigned before = startMs == -2 ? 15000 : startMs == -3 ? 5000 : 0;
  if (before == 0) return startMs;
  // A fragment no longer than the distance starts at 0, which also keeps the unsigned subtraction
  // from wrapping. With 60000 ms, -2 gives 45000 and -3 gives 55000.
  return durationMs <= before ? 0 : static_cast<int>(durationMs - before);
}

}  // namespace

// Returns 1 for an opened stream, otherwise a play result. The caller sets m_positionMs first; it
// may hold a code counted from the end, which is replaced by a real position once the length is
// known.
int cPlayFile3::_open_dl_stream(const char* path)
{
  sdlog_message("%s+", "cPlayFile3::_open_dl_stream");
  m_durationMs = 0;
  m_bitrate = 0;
  if (!path) {
    callback(4, 0, 0);
    sdlog_error("%s: no path", "cPlayFile3::_open_dl_stream");
    return ePlayError;
  }
  const std::wstring wide = cp1251_to_wstring(path);
  long status = 0;
  m_stream = WRP_BASS_StreamCreate3(wide.c_str(), 1, &status, -1, &m_fileCache);
  if (m_stream == 0) {
    Bass_LogFailure("cPlayFile3::_open_dl_stream", "WRP_BASS_StreamCreate");
    return ePlayError;
  }
  if (status == kPlayStatusForbidden) {
    closeStream();
    return ePlayForbidden;
  }
  // The cancellation markers arrive in place of a stream handle and are not zero, so they pass the
  // failure check above and must be sorted out before BASS is asked about the stream.
  if (m_stream == BASS_HANDLE_USER_CANCELLED_WIFI) {
    sdlog_message("%s: BASS_HANDLE_USER_CANCELLED_WIFI", "cPlayFile3::_open_dl_stream");
    return ePlayCancelled;
  }
  if (m_stream == BASS_HANDLE_USER_CANCELLED) {
    sdlog_message("%s: BASS_HANDLE_USER_CANCELLED", "cPlayFile3::_open_dl_stream");
    return check_keyboard_();
  }
  m_durationMs = Bass_ChannelDurationMs(m_stream, &m_bitrate, Bass_ChannelLengthSeconds(m_stream));
  // This needs the duration from the line above and must come before the start is logged and the
  // stream is moved there.
  m_positionMs = startFromEnd(m_positionMs, m_durationMs);
  logStartLine(path);
  if (!BASS_ChannelSetAttribute(m_stream, BASS_ATTRIB_TEMPO, getTempo())) {
    Bass_LogFailure("cPlayFile3::_open_dl_stream", "BASS_ChannelSetAttribute");
    closeStream();
    return ePlayError;
  }
  // A new stream already stands at 0, so just another start needs a seek.
  if (m_positionMs != 0 && !updateStreamPlayPos()) {
    closeStream();
    return ePlayError;
  }
  return 1;
}

// Opens the fragment, runs play2Loop under a pushed play context, then stops and closes the
// stream. stepIndex and restOut are written without a check, so neither may be null. After a carry
// restOut holds the signed distance left and stepIndex keeps its progress, so a following call
// with the key still held goes on with the larger steps.
int cPlayFile3::play2(const char* path, int kind, int startMs, unsigned* stepIndex, int* restOut, int contextType)
{
  const std::string shownPath = redact_url(path ? path : "");
  sdlog_message("PlayFile start_ms=%ld %s", static_cast<long>(startMs), shownPath.c_str());
  setStopKeys(kStopKeys);
  *restOut = 0;

  sRewind rewind(kPlay2Name, contextType, true, stepIndex, restOut);
  // _SyncProc stops the channel for a held key just when this flag is set, so it is settled before
  // a preview can be armed.
  resetPreview(contextType != 0);
  // _open_dl_stream takes its start from m_positionMs, so this comes before the call.
  m_positionMs = startMs;
  m_kind = static_cast<uint8_t>(kind);

  int opened = _open_dl_stream(path);
  if (opened == ePlayError) return ePlayError;
  bool sumBuilt = false;
  // A key that broke off the opening of a URL: stop, or carry the steps pressed meanwhile.
  while (opened != 1) {
    if (opened == ePlayCancelled) {
      closeStream();
      return ePlayCancelled;
    }
    if (opened == ePlayStop || opened == ePlayKeyUp || opened == ePlayKeyDown) {
      closeStream();
      kbd_take_pending_key();
      return opened;
    }
    if (rewind.enabled) {
      rewind.sum += SumRewindSteps(rewind.table, rewind.count, stepIndex, TakeRewindSteps(contextType));
      sumBuilt = true;
    }
    if (opened == ePlayKeyNext || opened == ePlayKeyPrevious) {
      closeStream();
      return opened;
    }
    int target = startMs + rewind.sum;
    if (const int carried = carryRule(target, m_durationMs, restOut); carried != ePlayContinue) return carried;
    m_positionMs = target;
    opened = _open_dl_stream(path);
    if (opened == ePlayError) return ePlayError;
  }

  rewind.base = -1;
  if (sumBuilt) {
    sdlog_message("%s: rewind_step=%u distance %ld %s", kPlay2Name, *stepIndex, static_cast<long>(rewind.sum),
                  shownPath.c_str());
    // The opening already started at the summed position.
    rewind.sum = 0;
    rewind.base = m_positionMs;
    if (!RewindKeyHeld()) {
      *stepIndex = 0;
      *restOut = 0;
      rewind.base = -1;
    } else if (!setPlayTime2Sec()) {
      closeStream();
      return ePlayError;
    }
  } else {
    sdlog_message("%s: rewind mode NOT enabled, %s", kPlay2Name, shownPath.c_str());
  }
  if (!bass_is_stream(m_stream)) {
    sdlog_error("%s: internal error:  BASS_HANDLE_USER_CANCELLED (_WIFI)", kPlay2Name);
    AloudCancelled();
    return ePlayContinue;
  }

  int result = ePlayError;
  bool endedByStop = false;
  {
    // The braces end the guard's scope before the stream is stopped and closed, so the context
    // lasts as long as the loop that takes its rewind counts.
    cPlayContextGuard context(play_context_for(contextType), __FILE__, __LINE__, &m_speedKeys);
    resume();
    transcript_line(transcript_file(shownPath, m_positionMs));
    result = play2Loop(rewind, endedByStop);
    sdlog_message("%s: Stop stream", kPlay2Name);
  }
  if (bass_is_stream(m_stream)) {
    BASS_ChannelStop(m_stream);
    logState(__LINE__);
    FileCacheReleaseWaitSound(m_fileCache);
    // After a carry or an error m_positionMs keeps what the loop left there, and likewise when
    // BASS stopped by itself. Otherwise the position is read once more, which has to happen before
    // closeStream.
    const bool positionKept = result == ePlayError || result == ePlayRewindForward || result == ePlayRewindBackward;
    if (!positionKept && !endedByStop) m_positionMs = streamPositionMs();
    closeStream();
  }
  if (result == ePlayRewindForward || result == ePlayRewindBackward) kbd_take_pending_key();
  sdlog_message("Function %s PlayResult = %s", kPlay2Name, PlayResultName(result));
  return result;
}

// Applies the summed steps after distanceStep has stopped the channel. The target counts from
// rewind.base, not from the current position, so previewed sound does not lengthen the jump: after
// a landing at 25 s and a preview up to 26 s, a 15 s step lands at 40 s. Returns ePlayContinue
// after a landing, otherwise the result that ends the loop.
int cPlayFile3::play2Carry(sRewind& rewind)
{
  if (rewind.base == -1) rewind.base = m_positionMs;
  int target = rewind.base + rewind.sum;
  const int carried = carryRule(target, m_durationMs, rewind.restOut);
  sdlog_message("rewindCarry %d: form %s/%s, shift %s, rewind_rest: %s", static_cast<int>(*rewind.stepIndex),
                rewind_seconds_text(rewind.base).c_str(), rewind_seconds_text(static_cast<int>(m_durationMs)).c_str(),
                rewind_seconds_text(rewind.sum).c_str(), rewind_seconds_text(*rewind.restOut).c_str());
  // The distance is used up here; left in place, it would be applied again in the next round.
  rewind.sum = 0;
  if (carried == ePlayRewindBackward) {
    sdlog_message("%s-: rewind backward, rewind_rest=%s", kPlay2Name, rewind_seconds_text(*rewind.restOut).c_str());
    return carried;
  }
  if (carried == ePlayRewindForward) {
    sdlog_message("%s-: rewind forward, rewind_rest=%s", kPlay2Name, rewind_seconds_text(*rewind.restOut).c_str());
    return carried;
  }
  return landInside(rewind, target, "%s: PALY at %s");
}

// A round waits, collects rewind steps, lands or carries them, and then looks for the fragment's
// end and for other keys. endedByStop tells play2 that the channel stopped without a rewind having
// stopped it.
int cPlayFile3::play2Loop(sRewind& rewind, bool& endedByStop)
{
  for (;;) {
    logState(__LINE__);
    // A key ends the wait at once, so that a step is heard without the rest of a poll round.
    kbd_wait_key_event(std::chrono::steady_clock::now() + clock_host_duration(kPlayPollMs));
    // rewindInput takes m_positionMs as the base of a first step, so it must be fresh here.
    if (bass_is_stream(m_stream)) m_positionMs = streamPositionMs();

    bool landed = false;
    if (rewind.enabled && rewindInput(rewind, "PlayFile: preview timeout, elapsed=%u")) {
      const int step = distanceStep(rewind, "%s: rewind distance %s", "%s: rewind distance cancelled");
      // The sum stays for a later round: distanceStep either lets a preview run on or has just
      // stopped the channel. Skipping the checks below keeps that stop from passing for the
      // fragment's end.
      if (step == eDistanceNextRound) continue;
      if (step == eDistanceCarry) {
        const int carried = play2Carry(rewind);
        if (carried != ePlayContinue) return carried;
        landed = true;
      }
    }

    bool previewStopped = false;
    {
      // BASS runs _SyncProc outside this loop's thread, so the flag is copied under the lock.
      std::lock_guard lock(m_lock);
      previewStopped = m_previewStopped != 0;
    }
    // A stopped channel means the end of the fragment unless a preview stopped it or a landing has
    // just happened; without these conditions a held key would complete the fragment after its
    // first preview.
    if (!landed && !(rewind.enabled && previewStopped) && bass_is_stream(m_stream)) {
      if (logState(__LINE__) == BASS_ACTIVE_STOPPED) {
        updateStreamPlayPos();
        sdlog_message("%s: BASS stopped. Position %u/%u", kPlay2Name, static_cast<unsigned>(m_positionMs), m_durationMs);
        endedByStop = true;
      }
    }
    if (bass_is_stream(m_stream)) m_positionMs = streamPositionMs();
    if (endedByStop) return ePlayFragmentCompleted;
    // Adding the margin to the position avoids the wrap that subtracting it from a shorter
    // duration would cause. The sleep gives the last stretch time to sound before play2 stops the
    // stream.
    if (static_cast<unsigned>(m_positionMs) + kPlayEndMarginMs >= m_durationMs) {
      Sleep(kPlayEndMarginMs);
      return ePlayFragmentCompleted;
    }
    if (m_positionMs == -1) return ePlayError;
    // Keys come after the end checks, so a fragment that ends in the same round is reported as
    // completed.
    if (const int key = check_keyboard_(); key != ePlayContinue) {
      sdlog_message("%s: STOP by kbcheck", kPlay2Name);
      return key;
    }
    sleepWarning();
    tellPlaying();
  }
}
