// The rewind input, distance handling and landing that play2 and play_daisy share: steps are
// summed while a rewind key is pressed or held, the stream stops, and the sum lands either
// inside the fragment (with a one-second preview while the key stays held) or past an end.
#include "sound/player/cPlayFile3_rewind.h"

#include "app/log/sdlog.h"
#include "app/text/text_utils.h"
#include "platform/clock/clock.h"
#include "sound/bassio/bass_wrapper.h"
#include "sound/player/rewind_steps.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace {

constexpr int kStepsType1[] = {15000, 30000, 0};
constexpr int kStepsType2[] = {15000, 15000, 30000, 30000, 60000, 0};
constexpr uint32_t kPreviewTimeoutMs = 1000;
constexpr uint32_t kSettleMs = 200;

}  // namespace

std::string rewind_seconds_text(int ms)
{
  const int magnitude = std::abs(ms);
  return string_printf("%s%d.%d", ms < 0 ? "-" : "", magnitude / 1000, (magnitude % 1000) / 100);
}

cPlayFile3::sRewind::sRewind(const char* operation, int context, bool allowed, unsigned* index, int* rest)
    : name(operation), stepIndex(index), restOut(rest), contextType(context)
{
  if (context == 1) {
    table = kStepsType1;
    count = std::size(kStepsType1);
  } else if (context == 2) {
    table = kStepsType2;
    count = std::size(kStepsType2);
  }
  *stepIndex = table ? std::min(*stepIndex, count - 1) : 0;
  enabled = allowed && table && RewindStepUsable(table, count, *stepIndex);
  if (!enabled || !RewindKeyHeld()) *stepIndex = 0;
}

bool cPlayFile3::rewindInput(sRewind& rewind, const char* timeoutLog)
{
  const bool held = RewindKeyHeld();
  if (!held && rewind.sum == 0) {
    bool previewHadStopped = false;
    {
      std::lock_guard lock(m_lock);
      previewHadStopped = m_previewStopped != 0;
    }
    *rewind.stepIndex = 0;
    *rewind.restOut = 0;
    rewind.loggedSum = 0;
    rewind.base = -1;
    unsetPlayTime2Sec();
    // Steps counted before the look are stale, but a key pressed since it is a fresh press
    // (a busy loop can be overtaken between the two): its steps are kept, not dropped.
    const int steps = TakeRewindSteps(rewind.contextType);
    if (previewHadStopped) resume();
    if (steps == 0 || !RewindKeyHeld()) return false;
    rewind.base = m_positionMs;
    rewind.sum += SumRewindSteps(rewind.table, rewind.count, rewind.stepIndex, steps);
    return true;
  }

  std::lock_guard lock(m_lock);
  if (!m_previewSync || m_previewFired || m_previewStopped) {
    int steps = TakeRewindSteps(rewind.contextType);
    if (steps == 0 && m_previewStopped && held) steps = RewindKeyDirection();
    if (steps != 0) {
      if (rewind.base == -1) rewind.base = m_positionMs;
      rewind.sum += SumRewindSteps(rewind.table, rewind.count, rewind.stepIndex, steps);
    }
  }
  if (m_previewSync && !m_previewFired) {
    const uint32_t elapsed = GetTickCount() - m_previewArmedTick;
    if (held && m_previewArmedTick != 0 && elapsed >= kPreviewTimeoutMs) {
      m_previewStopped = 1;
      m_previewFired = 1;
      sdlog_message(timeoutLog, elapsed);
    } else {
      // Presses during a preview are not collected; the held key steps on after it.
      TakeRewindSteps(rewind.contextType);
    }
  }
  return true;
}

int cPlayFile3::distanceStep(sRewind& rewind, const char* distanceLog, const char* cancelLog)
{
  if (rewind.sum != rewind.loggedSum) {
    if (rewind.sum != 0) sdlog_message(distanceLog, rewind.name, rewind_seconds_text(rewind.sum).c_str());
    else sdlog_message(cancelLog, rewind.name);
    rewind.loggedSum = rewind.sum;
  }
  if (rewind.sum == 0) return eDistanceEndChecks;
  if (!bass_is_stream(m_stream)) return eDistanceCarry;

  int state = 0;
  {
    std::lock_guard lock(m_lock);
    state = logState(__LINE__);
    if (state == BASS_ACTIVE_PLAYING && m_previewSync && !m_previewFired) return eDistanceNextRound;
  }
  if (state == BASS_ACTIVE_PLAYING) {
    unsetPlayTime2Sec();
    BASS_ChannelStop(m_stream);
    FileCacheReleaseWaitSound(m_fileCache);
    return eDistanceNextRound;
  }
  BASS_ChannelStop(m_stream);
  FileCacheReleaseWaitSound(m_fileCache);
  unsetPlayTime2Sec();
  return eDistanceCarry;
}

int cPlayFile3::landInside(sRewind& rewind, int target, const char* playLog)
{
  m_positionMs = target;
  if (!updateStreamPlayPos()) return ePlayError;
  // Give the new position time to settle before it is read again.
  const uint32_t setAt = GetTickCount();
  for (uint32_t elapsed = 0; elapsed < kSettleMs; elapsed = GetTickCount() - setAt) Sleep(kSettleMs - elapsed);
  rewind.base = m_positionMs;
  if (!RewindKeyHeld()) {
    unsetPlayTime2Sec();
    *rewind.stepIndex = 0;
    *rewind.restOut = 0;
    rewind.base = -1;
  } else if (!setPlayTime2Sec()) {
    return ePlayError;
  }
  sdlog_message(playLog, rewind.name, rewind_seconds_text(m_positionMs).c_str());
  resume();
  return ePlayContinue;
}
