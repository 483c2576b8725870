// Playback of one DAISY audio clip (a time range of an audio file), with the progressive
// rewinding of talking-book fragments inside the clip, or Next and Previous handed to the
// progress callback when rewinding is off.
#include "sound/player/cPlayFile3_rewind.h"

#include "app/keyboard/cBoardBridge.h"
#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "app/text/url_redact.h"
#include "app/win32any/file_ops.h"
#include "app/win32any/host_stat.h"
#include "platform/bass/bass_fx.h"
#include "platform/clock/clock.h"
#include "sound/bassio/bass_errors.h"
#include "sound/bassio/bass_positions.h"
#include "sound/bassio/bass_wrapper.h"
#include "sound/player/play_context.h"
#include "sound/player/rewind_steps.h"
#include "sound/speech/transcript.h"

#include <chrono>
#include <cmath>
#include <cstring>

namespace {

constexpr const char* kName = "cPlayFile3::play_daisy";
constexpr int kDaisyContextType = 2;  // the clip rewinds with the type-2 step table
constexpr uint32_t kRoundMs = 250;
constexpr int kFileReportMode = 2;

// The result of a clip whose file BASS could not open: a missing file or a folder gives
// ePlayNoFilesFound, anything else ePlayBadFile.
int openFailureResult(const char* path, int code)
{
  // Just a failed file open calls for a look at the path; other codes mean that BASS reached the
  // file but could not use it. Invalid attributes count as a missing file unless failureAnswer was
  // set.
  if (code != BASS_ERROR_FILEOPEN) return ePlayBadFile;
  bool failureAnswer = false;
  const unsigned attributes = io_query_attributes(path, kFileReportMode, true, &failureAnswer);
  if (attributes == INVALID_FILE_ATTRIBUTES) return failureAnswer ? ePlayBadFile : ePlayNoFilesFound;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? ePlayNoFilesFound : ePlayBadFile;
}

}  // namespace

// Opens the whole file as a separate decoding stream, takes the bitrate that
// Bass_ChannelDurationMs writes back, and frees it again. m_stream is not touched, and the
// duration returned is dropped because the clip's length comes from its own times.
int cPlayFile3::daisyMeasureBitrate(const char* path, int& bitrate)
{
  const HSTREAM whole = BASS_StreamCreateFile(FALSE, path, 0, 0, BASS_STREAM_DECODE);
  if (!whole) {
    // Read first, since a later BASS call on this thread would replace the code.
    const int code = BASS_ErrorGetCode();
    sdlog_error("%s UMP_StreamCreateFile failed (code %d '%s') for %s", kName, code, Bass_ErrorCodeName(code),
                redact_url(path).c_str());
    callback(4, 0, 0);
    return openFailureResult(path, code);
  }
  Bass_ChannelDurationMs(whole, &bitrate, Bass_ChannelLengthSeconds(whole));
  BASS_StreamFree(whole);
  return ePlayContinue;
}

int cPlayFile3::daisyOpen(const DaisyClip& clip, int bitrate, unsigned clipOffsetMs)
{
  // One kbit/s is 0.125 bytes per millisecond. At 64 kbit/s that is 8 bytes, so a clip from 10000
  // to 25000 ms starts at byte 80000 and is 120000 bytes long. A double keeps the fraction of
  // rates such as 44 kbit/s (5.5 bytes).
  const double bytesPerMs = bitrate * 0.125;
  const auto offset = static_cast<QWORD>(std::floor(clip.beginMs * bytesPerMs));
  const auto length = static_cast<QWORD>(std::floor((clip.endMs - clip.beginMs) * bytesPerMs));
  bool ranged = true;
  HSTREAM decoding = BASS_StreamCreateFile(FALSE, clip.path, offset, length, BASS_STREAM_DECODE);
  if (!decoding) {
    sdlog_error("%s UMP_StreamCreateFile failed for %s", kName, redact_url(clip.path).c_str());
    ranged = false;
    decoding = BASS_StreamCreateFile(FALSE, clip.path, 0, 0, BASS_STREAM_DECODE);
  }
  // With BASS_FX_FREESOURCE, freeing the tempo stream also frees the decoding one, so m_stream is
  // the one handle closeStream has to release.
  const HSTREAM tempo = decoding ? BASS_FX_TempoCreate(decoding, BASS_FX_FREESOURCE) : 0;
  if (!tempo) {
    // The code is saved before the decoding stream is freed, which would overwrite it. That stream
    // has to be freed by hand here because no tempo stream has taken it over.
    const int code = BASS_ErrorGetCode();
    if (decoding) BASS_StreamFree(decoding);
    sdlog_error("%s UMP_StreamCreateFile failed (code %d '%s') for %s", kName, code, Bass_ErrorCodeName(code),
                redact_url(clip.path).c_str());
    callback(4, 0, 0);
    return ePlayBadFile;
  }
  m_stream = tempo;
  logState(__LINE__);
  board_bridge().UpdateVolumeRegisters();
  applyRate();
  // A ranged stream counts from the clip's start, so with beginMs 10000 an offset of 3000 is
  // stream position 3000 and file time 13000.
  if (clipOffsetMs != 0 && ranged) {
    m_positionMs = static_cast<int>(clipOffsetMs);
    updateStreamPlayPos();
  }
  return ePlayContinue;
}

int cPlayFile3::play_daisy(const DaisyClip* clip, unsigned clipOffsetMs, int bitrate, int* restOut,
                           bool rewindEnabled, unsigned* stepIndex)
{
  const char* fullpath = clip ? clip->path : nullptr;
  SDLOG_ASSERT(fullpath && (strlen(fullpath) > 0));
  // The times are unsigned: an end before the beginning would wrap to a huge length in the
  // subtraction below, so it is turned away first.
  if (!clip || clip->endMs < clip->beginMs) {
    callback(4, 0, 0);
    return ePlayFragmentCompleted;
  }
  const unsigned clipLengthMs = clip->endMs - clip->beginMs;
  if (clipOffsetMs >= clipLengthMs) {
    sdlog_message("%s: offset %u outside the setream length %u", kName, clipOffsetMs, clipLengthMs);
    return ePlayFragmentCompleted;
  }
  // The duration is that of the clip, not of the file; the tests for a move past the end compare
  // with it.
  m_durationMs = clipLengthMs;

  sRewind rewind(kName, kDaisyContextType, rewindEnabled, stepIndex, restOut);

  // Cleared first, so that a clip which fails to open does not leave the bitrate of an earlier one
  // behind.
  m_bitrate = 0;
  if (bitrate == 0) {
    if (const int failed = daisyMeasureBitrate(clip->path, bitrate); failed != ePlayContinue) return failed;
  }
  if (const int failed = daisyOpen(*clip, bitrate, clipOffsetMs); failed != ePlayContinue) return failed;
  // The reader keeps it for the next clip of the same file, so that the file is measured once.
  m_bitrate = bitrate;
  resetPreview(rewind.enabled);

  int result = ePlayError;
  int keptPosition = 0;
  {
    cPlayContextGuard context(rewind.enabled ? g_playCtxRewind1 : g_playCtxOwnKeys, __FILE__, __LINE__,
                              &m_speedKeys);
    BASS_ChannelPlay(m_stream, FALSE);
    logState(__LINE__);
    transcript_line(transcript_file(redact_url(clip->path), int64_t{clip->beginMs} + clipOffsetMs));
    result = daisyLoop(rewind, *clip, clipOffsetMs, rewindEnabled);
    // Saved while it still holds the place the loop left. For a rewind carried out of the clip by
    // daisyCarry this is the point where the rewind began.
    keptPosition = m_positionMs;
    unsetPlayTime2Sec();
  }
  BASS_ChannelStop(m_stream);
  logState(__LINE__);
  const bool carried = result == ePlayRewindForward || result == ePlayRewindBackward;
  // Must come before closeStream, which sets m_stream to 0 and leaves no position to read.
  m_positionMs = carried ? keptPosition : streamPositionMs();
  if (!carried && result != ePlayFragmentCompleted) callback(4, 0, 0);
  closeStream();
  sdlog_message("Function %s PlayResult = %s", kName, PlayResultName(result));
  return result;
}

int cPlayFile3::daisyLoop(sRewind& rewind, const DaisyClip& clip, unsigned clipOffsetMs, bool navToCallback)
{
  int pendingNav = 3;
  auto deadline = std::chrono::steady_clock::now();
  for (;;) {
    // The deadline advances from the previous deadline, not from the present time, so the work
    // done in a round does not lengthen the period: after 30 ms of work the wait is 220 ms.
    deadline += clock_host_duration(kRoundMs);
    const int waited = kbd_wait_key_event(deadline);
    m_positionMs = streamPositionMs();
    if (waited != 0) {
      SDLOG_ASSERT(0);
    } else if (const int key = check_keyboard_(); key != ePlayContinue) {
      const bool navigation = key == ePlayKeyNext || key == ePlayKeyPrevious;
      if (navigation && rewind.enabled) {
        // The first press fixes the starting point and later presses just add to the sum. A base
        // of -1 means that no rewind is under way.
        if (rewind.base == -1) rewind.base = m_positionMs;
        rewind.sum += SumRewindSteps(rewind.table, rewind.count, rewind.stepIndex, key == ePlayKeyNext ? 1 : -1);
      } else if (navigation && navToCallback) {
        pendingNav = key == ePlayKeyNext ? 0 : 1;
      } else {
        callback(4, 0, m_stream);
        return key;
      }
    }
    sleepWarning();
    tellPlaying();

    if (rewind.enabled) {
      rewindInput(rewind, "PlayFile DAISY: preview timeout, elapsed=%u");
      const int step = distanceStep(rewind, "%s: DAISY rewind distance %s", "%s: DAISY rewind distance cancelled");
      // The stream is stopped while a distance is pending, so the rest of the round is skipped;
      // the state test below would take that stop for the end of the clip.
      if (step == eDistanceNextRound) continue;
      if (step == eDistanceCarry) {
        if (const int carried = daisyCarry(rewind); carried != ePlayContinue) return carried;
      }
    }
    if (rewind.sum == 0) {
      // The flag and the state are read under one lock, so that a preview sync cannot stop the
      // stream between the two reads and make the clip look finished. A stalled stream is waiting
      // for data and still counts as playing.
      std::lock_guard lock(m_lock);
      if (!m_previewStopped) {
        const int state = logState(__LINE__);
        if (state != BASS_ACTIVE_PLAYING && state != BASS_ACTIVE_STALLED) return ePlayFragmentCompleted;
      }
    }
    if (m_callback && !rewind.enabled) {
      if (const int shifted = daisyCallback(clip, clipOffsetMs, pendingNav, rewind.restOut); shifted != ePlayContinue) {
        return shifted;
      }
    }
  }
}

// Turns the collected distance into a move. From base 40000 with a sum of 15000 the target is
// 55000; if that lies within the clip, landInside plays on from there, otherwise the result tells
// the caller which end was passed.
int cPlayFile3::daisyCarry(sRewind& rewind)
{
  if (rewind.base == -1) rewind.base = m_positionMs;
  const int shift = rewind.sum;
  int target = rewind.base + shift;
  sdlog_message("DAISY rewindCarry %d: from %s/%s, shift %s, rewind_rest: %s", static_cast<int>(*rewind.stepIndex),
                rewind_seconds_text(rewind.base).c_str(), rewind_seconds_text(static_cast<int>(m_durationMs)).c_str(),
                rewind_seconds_text(shift).c_str(), rewind_seconds_text(*rewind.restOut).c_str());
  // Cleared before the move, so that the next round does not apply the same distance again.
  rewind.sum = 0;
  if (target < -kCarryMarginMs) {
    *rewind.restOut = shift;
    m_positionMs = rewind.base;
    return ePlayRewindBackward;
  }
  // A target less than the margin before the start, or exactly at the margin, is treated as the
  // start of this clip and not as a move into the previous one.
  if (target < 0) target = 0;
  // The signed 64-bit type keeps the difference negative, not wrapped, when the clip is shorter
  // than the margin.
  if (target >= static_cast<int64_t>(m_durationMs) - kCarryMarginMs) {
    *rewind.restOut = shift;
    m_positionMs = rewind.base;
    return ePlayRewindForward;
  }
  return landInside(rewind, target, "%s: DAISY PLAY at %s");
}

int cPlayFile3::daisyCallback(const DaisyClip& clip, unsigned clipOffsetMs, int& pendingNav, int* restOut)
{
  const int event = pendingNav;
  // Reset before the call, so one key press is reported once.
  pendingNav = 3;
  if (event != 3) {
    sdlog_message("%s before callback: new_stack_offset=%u stream_pos=%u, stack_offset=%u, start_ms=%u, stop_ms=%u",
                  kName, static_cast<unsigned>(m_positionMs) + clipOffsetMs, static_cast<unsigned>(m_positionMs),
                  clipOffsetMs, clip.beginMs, clip.endMs);
  }
  const int shift = callback(event, m_positionMs + static_cast<int>(clipOffsetMs), m_stream);
  // A shift of -3000 at position 2000 leaves the clip backward, while -2000 lands exactly on its
  // start.
  if (shift < 0 && -shift > m_positionMs) {
    *restOut = shift;
    return ePlayRewindBackward;
  }
  // The extra 10 ms keep a move from landing right at the end. In a clip of 60000 ms a shift of
  // 5000 is still made from 54990, but from 54991 the sum is 60001 and the clip is left.
  if (shift > 0 && static_cast<int64_t>(m_positionMs) + shift + 10 > m_durationMs) {
    *restOut = shift;
    return ePlayRewindForward;
  }
  if (shift != 0) {
    m_positionMs += shift;
    sdlog_message("Rewind to %u.%1.1u", static_cast<unsigned>(m_positionMs) / 1000,
                  (static_cast<unsigned>(m_positionMs) % 1000) / 100);
    if (!Bass_ChannelSetPositionMS(m_stream, m_positionMs)) return ePlayError;
  }
  return ePlayContinue;
}
