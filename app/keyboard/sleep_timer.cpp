#include "app/keyboard/sleep_timer.h"

#include "app/hooks/sound_hooks.h"
#include "app/keyboard/event_flags.h"
#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "platform/clock/clock.h"

#include <atomic>

namespace {

constexpr uint32_t kMinuteMs = 60000;
constexpr unsigned kStepMinutes = 15;
constexpr unsigned kLongestMinutes = 60;

// Written by the tick thread, the key sources and the play loop; each value is read whole.
std::atomic<uint32_t> g_start{0};
std::atomic<uint32_t> g_duration{0};
std::atomic<bool> g_lastMinute{false};
std::atomic<bool> g_lastMinuteAcknowledged{false};

void announce(unsigned minutes)
{
  g_lastMinuteAcknowledged.store(false);
  switch (minutes) {
    case 15: sound_hook_say("MSGID_AUTOSTOP_IN_15", true); break;
    case 30: sound_hook_say("MSGID_AUTOSTOP_IN_30", true); break;
    case 45: sound_hook_say("MSGID_AUTOSTOP_IN_45", true); break;
    default: sound_hook_say("MSGID_AUTOSTOP_IN_60", true); break;
  }
}

}  // namespace

void SetupSleepTimer()
{
  // The dialog always ends with a timer running: the one it replaces is not reported as
  // cancelled, and a cancellation still to be reported would now be untrue.
  const uint32_t replaced = g_duration.exchange(0);
  g_bAutostopCancelTrigger.store(false);
  g_lastMinute.store(false);
  unsigned choice = replaced != 0 ? replaced / kMinuteMs : kStepMinutes;

  bool first = true;
  do {
    const int key = kbd_get_key(0, false);
    if (key == eScanFuncSleep) {
      choice += kStepMinutes;
      if (choice > kLongestMinutes) choice = kStepMinutes;
    }
    if (key == eScanFuncSleep || first) announce(choice);
    first = false;
  } while (kbd_held_word() != 0);

  g_start.store(GetTickCount());
  g_duration.store(choice * kMinuteMs);
  sdlog_message("%s: the timer runs for %u minutes", "SetupSleepTimer", choice);
}

bool SleepTimerExpired()
{
  if (!g_lastMinute.load() || g_lastMinuteAcknowledged.exchange(true)) return false;
  return true;
}

void sleep_timer_cancel_by_key()
{
  if (g_duration.exchange(0) != 0) g_bAutostopCancelTrigger.store(true);
  g_lastMinute.store(false);
}

void sleep_timer_tick()
{
  const uint32_t duration = g_duration.load();
  if (duration == 0) return;
  const uint32_t elapsed = GetTickCount() - g_start.load();
  if (elapsed > duration - kMinuteMs && !g_lastMinuteAcknowledged.load()) g_lastMinute.store(true);
  if (elapsed <= duration) return;
  g_duration.store(0);
  kbd_replace_pending_key(eScanStop);
}

uint32_t sleep_timer_duration_ms()
{
  return g_duration.load();
}
