#include "app/keyboard/sys_tick.h"

#include "app/keyboard/cBoardBridge.h"
#include "app/keyboard/kbd.h"
#include "app/keyboard/keyboard_hooks.h"
#include "app/keyboard/sleep_timer.h"
#include "app/text/text_utils.h"
#include "platform/clock/clock.h"
#include "platform/thrledger/thrledger.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kTickMs = 100;
// Ticks later than this much host time are not made up (the process was stopped, not merely
// kept waiting); a scaled clock counts it in more of its milliseconds.
constexpr uint32_t kLongestCatchUpHostMs = 5000;
constexpr uint32_t kTicksPerLogFlush = 100;

std::atomic<uint32_t> g_ticks{0};

std::mutex g_countersLock;
std::vector<std::atomic<int>*> g_downCounters;

std::mutex g_threadLock;
std::thread g_tickThread;
std::atomic<bool> g_stopTick{false};

std::mutex g_ledLock;
bool g_ledOn = false;

void countDown()
{
  std::lock_guard guard(g_countersLock);
  for (std::atomic<int>* counter : g_downCounters) {
    int value = counter->load();
    while (value != 0 && !counter->compare_exchange_weak(value, value - 1)) {
    }
  }
}

// The ticks keep to the program's clock, as the device's timer does: a tick that a busy host
// let run late is made up at once instead of pushing every later one back, so that what is
// counted in ticks (a held key, the idle time, the alarm's steps) lasts what the clock says.
void tickThread()
{
  ThrLedgerRegisterThread(__FILE__, __LINE__, "sysTick", 0);
  uint32_t due = GetTickCount() + kTickMs;
  while (!g_stopTick.load()) {
    const uint32_t now = GetTickCount();
    const int32_t early = static_cast<int32_t>(due - now);
    if (early > static_cast<int32_t>(kTickMs)) {
      // The clock went back (a lower scale was set): the next tick is one tick from now.
      due = now + kTickMs;
      continue;
    }
    if (early > 0) {
      Sleep(static_cast<uint32_t>(early));
      continue;
    }
    if (static_cast<uint64_t>(-static_cast<int64_t>(early)) > uint64_t{kLongestCatchUpHostMs} * clock_time_scale())
      due = now;
    sys_tick_step();
    due += kTickMs;
  }
}

// Russian plural of "day" in Windows-1251: дней, день, дня.
const char* daysWord(unsigned long days)
{
  const unsigned long lastTwo = days % 100;
  const unsigned long last = days % 10;
  if ((lastTwo >= 10 && lastTwo <= 20) || last == 0 || last >= 5) return "\xe4\xed\xe5\xe9";
  if (last == 1) return "\xe4\xe5\xed\xfc";
  return "\xe4\xed\xff";
}

}  // namespace

uint32_t sys_tick_count()
{
  return g_ticks.load();
}

void sys_tick_register_down_counter(std::atomic<int>* counter)
{
  std::lock_guard guard(g_countersLock);
  g_downCounters.push_back(counter);
}

void sys_tick_step()
{
  const uint32_t ticks = g_ticks.fetch_add(1) + 1;
  int_kbdOnSysTimer();
  countDown();
  sleep_timer_tick();
  if (ticks % kTicksPerLogFlush == 0) keyboard_hook_call(keyboard_hooks().flushLog);
}

void start_tick_thread()
{
  std::lock_guard guard(g_threadLock);
  if (g_tickThread.joinable()) return;
  g_stopTick.store(false);
  g_tickThread = std::thread(tickThread);
}

void stop_tick_thread()
{
  std::lock_guard guard(g_threadLock);
  if (!g_tickThread.joinable()) return;
  g_stopTick.store(true);
  g_tickThread.join();
}

bool set_led(bool on)
{
  std::lock_guard guard(g_ledLock);
  if (on == g_ledOn) return on;
  g_ledOn = on;
  return board_bridge().userSetled(on);
}

void abs_timespec_after_ms(timespec* out, uint32_t ms)
{
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const auto add = std::chrono::duration_cast<std::chrono::nanoseconds>(clock_host_duration(ms)).count();
  const long long total = now.tv_nsec + add;
  out->tv_sec = now.tv_sec + static_cast<time_t>(total / 1000000000LL);
  out->tv_nsec = static_cast<long>(total % 1000000000LL);
}

void format_uptime(std::string& out)
{
  out = format_uptime_ms(GetTickCount());
}

std::string format_uptime_ms(uint32_t ms)
{
  const unsigned long days = ms / 86400000UL;
  const unsigned hours = ms / 3600000U % 24;
  const unsigned minutes = ms / 60000U % 60;
  const unsigned seconds = ms / 1000U % 60;
  const unsigned millis = ms % 1000U;
  if (days == 0) return string_printf("%.2u:%.2u:%.2u.%.3u", hours, minutes, seconds, millis);
  return string_printf("%lu %s %.2u:%.2u:%.2u.%.3u", days, daysWord(days), hours, minutes, seconds, millis);
}
