/*
 * Covers the periodic tick and the small time helpers beside it. The first test advances ticks by
 * hand through the scripted keys; the thread tests start the real tick thread and compare its
 * count with the clock. The count is not reset between tests, so they work with differences from a
 * starting value. The rest checks LED switching, uptime text and absolute deadlines.
 */
#include "app/keyboard/sys_tick.h"
#include "app/keyboard/kbd_state.h"
#include "platform/clock/clock.h"
#include "app/keyboard/tests/key_fakes.h"
#include "testsupport/cScriptedKeys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

namespace {

TEST(SysTick, CountsDownRegisteredCountersAndFlushesTheLogEveryHundredTicks)
{
  cJournal journal;
  cFakeKeyHooks hooks(journal);
  // Static because the tick code is given their addresses and nothing here unregisters them;
  // locals would be gone when the test returns.
  static std::atomic<int> menuTimer{3};
  static std::atomic<int> idle{0};
  sys_tick_register_down_counter(&menuTimer);
  sys_tick_register_down_counter(&idle);
  const uint32_t start = sys_tick_count();

  cScriptedKeys keys;
  keys.ticks(2);
  EXPECT_EQ(menuTimer.load(), 1);
  // Seven ticks have passed against a start value of 3. The counter stops at 0 instead of going
  // negative, and one that begins at 0 stays there.
  keys.ticks(5);
  EXPECT_EQ(menuTimer.load(), 0);
  EXPECT_EQ(idle.load(), 0);
  // 2 + 5 + 243 make 250 ticks, which contain two full hundreds and hence two flushes.
  keys.ticks(243);
  EXPECT_EQ(sys_tick_count() - start, 250u);
  EXPECT_EQ(hooks.flushes.load(), 2);
}

TEST(SysTick, TheTickThreadTicksUntilStopped)
{
  const uint32_t start = sys_tick_count();
  start_tick_thread();
  EXPECT_TRUE(scripted_wait_until([&] { return sys_tick_count() - start >= 3; }));
  stop_tick_thread();
  const uint32_t stopped = sys_tick_count();
  // A second stop without a running thread must do nothing.
  stop_tick_thread();
  EXPECT_EQ(sys_tick_count(), stopped);
}

TEST(SysTick, ATickThreadHeldBackMakesUpTheTicksItMissed)
{
  const uint32_t start = sys_tick_count();
  const uint32_t started = GetTickCount();
  start_tick_thread();
  {
    // The key lock is the tick's first step: no tick runs for half a second.
    std::lock_guard guard(kbd_lock());
    // Half a second is five ticks of 100 ms. The check below tolerates a lag of three, so it
    // cannot pass while all five are still missing.
    Sleep(500);
  }
  // Without making up, the count would stay five ticks behind the clock for good.
  EXPECT_TRUE(scripted_wait_until([&] { return sys_tick_count() - start + 3 >= (GetTickCount() - started) / 100; }))
      << sys_tick_count() - start << " ticks in " << GetTickCount() - started << " ms";
  stop_tick_thread();
}

TEST(SysTick, TheTickThreadTicksOnWhenALowerScaleTurnsTheClockBack)
{
  clock_set_time_scale(1000);
  start_tick_thread();
  // At scale 1000 this minute takes 60 ms. Lowering the scale then moves the clock back, and a
  // thread still waiting for the old, later time would stand still.
  Sleep(60000);
  clock_set_time_scale(1);
  const uint32_t lowered = sys_tick_count();
  EXPECT_TRUE(scripted_wait_until([&] { return sys_tick_count() - lowered >= 3; }));
  stop_tick_thread();
}

TEST(SetLed, SendsOnlyChanges)
{
  cJournal journal;
  cFakeBoard board(journal);
  EXPECT_FALSE(set_led(false));
  EXPECT_TRUE(set_led(true));
  // Returns true although nothing is sent, so the result does not tell whether the board was
  // called; the journal with its two entries does.
  EXPECT_TRUE(set_led(true));
  EXPECT_TRUE(set_led(false));
  EXPECT_EQ(journal.entries(), (std::vector<std::string>{"led on", "led off"}));
}

TEST(FormatUptime, HoursMinutesSecondsAndDaysWithTheirRussianPlural)
{
  // The largest case, 30 days, is 2592000000 ms: it fits 32 bits unsigned but not signed. The
  // plural follows Russian rules, so 21 takes the form of 1 and 22 that of 2, while 11 takes the
  // form of 5.
  const uint32_t day = 86400000u;
  struct sCase {
    uint32_t ms;
    const char* text;
  };
  // Day words in Windows-1251: день, дня, дней.
  const sCase cases[] = {
      {0, "00:00:00.000"},
      {3723004, "01:02:03.004"},
      {day - 1, "23:59:59.999"},
      {day, "1 \xe4\xe5\xed\xfc 00:00:00.000"},
      {2 * day + 5, "2 \xe4\xed\xff 00:00:00.005"},
      {5 * day, "5 \xe4\xed\xe5\xe9 00:00:00.000"},
      {11 * day, "11 \xe4\xed\xe5\xe9 00:00:00.000"},
      {20 * day, "20 \xe4\xed\xe5\xe9 00:00:00.000"},
      {21 * day, "21 \xe4\xe5\xed\xfc 00:00:00.000"},
      {22 * day, "22 \xe4\xed\xff 00:00:00.000"},
      {30 * day, "30 \xe4\xed\xe5\xe9 00:00:00.000"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_uptime_ms(c.ms), c.text) << c.ms;
}

TEST(AbsTimespecAfterMs, IsTheRealTimePlusTheInterval)
{
  timespec before{};
  clock_gettime(CLOCK_REALTIME, &before);
  timespec later{};
  // Clock readings before and after the call bracket the result from both sides. 2500 ms adds half
  // a second to the fraction, which may have to carry into the seconds; the last check demands
  // that it did.
  abs_timespec_after_ms(&later, 2500);
  timespec after{};
  clock_gettime(CLOCK_REALTIME, &after);
  const auto ns = [](const timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; };
  EXPECT_GE(ns(later), ns(before) + 2500000000LL);
  EXPECT_LE(ns(later), ns(after) + 2500000000LL);
  EXPECT_LT(later.tv_nsec, 1000000000L);
}

}  // namespace
