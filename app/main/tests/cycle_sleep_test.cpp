// Idle passes of the main cycle: when the board goes to sleep, what the preparation and the
// wake tail do, external power keeping the board awake, the clean-up count, and NFC texts.
#include "app/main/cycle_values.h"
#include "app/main/idle_sleep.h"
#include "app/main/tests/cycle_fixture.h"

#include "app/keyboard/event_flags.h"
#include "sound/volume/sound_volume.h"

using namespace cycle_test;

namespace {

class CycleSleep : public cCycleTest {};

// The constructor passes 320 where CycleSleep keeps the fixture's default, and the two tag tests
// below depend on that difference.
class CycleNfc : public cCycleTest {
protected:
  CycleNfc() : cCycleTest(320) {}
};

}  // namespace

// The setting is in seconds and idle time in 100 ms ticks: a stored 10 is raised to 15, giving 150
// ticks, and 5000 is cut to 3600, giving 36000.
TEST_F(CycleSleep, SleepStartsWhenTheClampedSleepTimeHasPassed)
{
  const struct {
    int stored;
    uint32_t ticks;  // 100 ms ticks of idle before the sleep
  } cases[] = {{10, 150}, {15, 150}, {60, 600}, {5000, 36000}};
  for (const auto& c : cases) {
    settings().setInt("sleep_after", c.stored, true);
    // The stored value takes effect only once it is read into g_auto_sleep_time, so each case has
    // to read it again.
    main_cycle_read_values();
    idle_stamp_set();
    // The board's counter runs on through the cases, so each one compares with its own start.
    const int before = board().sleeps;
    // Stops one tick short, at 149 for a stored 10, to show that the sleep starts exactly on the
    // last tick.
    m_keys.ticks(int(c.ticks) - 1);
    main_cycle_idle();
    EXPECT_EQ(board().sleeps, before) << c.stored;
    m_keys.ticks(1);
    main_cycle_idle();
    EXPECT_EQ(board().sleeps, before + 1) << c.stored;
    EXPECT_EQ(idle_ticks(), 0u) << "the idle time restarts after the wake";
  }
}

TEST_F(CycleSleep, PendingKeyKeepsTheBoardAwake)
{
  settings().setInt("sleep_after", 15, true);
  main_cycle_read_values();
  idle_stamp_set();
  // 200 ticks is past the 150 that 15 s allows, so only the waiting key can hold the sleep back.
  m_keys.ticks(200);
  m_keys.press(KBD_BIT_PLAY);
  main_cycle_idle();
  EXPECT_EQ(board().sleeps, 0);
  EXPECT_EQ(kbd_pending_key(), eScanPlay);
}

TEST_F(CycleSleep, SleepGoesThroughTheBridgeOnceAndWakesWithLedAndUsbHost)
{
  g_master_volume = 9;
  const unsigned sleepsBefore = sleep_count();
  main_cycle_sleep_and_wake();

  EXPECT_EQ(board().sleeps, 1);
  EXPECT_EQ(sleep_count(), sleepsBefore + 1);
  // The order matters: the LED goes off before the sleep, and it and the USB host come on only
  // after the wake.
  EXPECT_EQ(board().takeEvents(), (std::vector<std::string>{"led 0", "sleep", "led 1", "usb 1"}));
  EXPECT_EQ(settings().getInt("sound_volume", -1), 9);
  EXPECT_FALSE(g_going_sleep.load());
  EXPECT_EQ(eCloseAppCmd.load(), eCloseAppCmdNone);
  EXPECT_TRUE(m_log.contains("main_cycle:enter SLEEP state"));
  EXPECT_EQ(m_log.count("==== woken ===="), 1u);

  const std::string trace = wakeLog();
  size_t at = 0;
  for (const char* line : {"sleep...", "call api.powerSleep()", "woken!", "EnableInterceptScancodes(true)",
                           "player woke complete"}) {
    // Each search begins at the previous match, so the lines must come in this order, though
    // others may stand between them.
    const size_t found = trace.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << " in order in:\n" << trace;
    at = found;
  }
}

TEST_F(CycleSleep, ExternalPowerRunsPreparationAndWakeTailWithoutSleeping)
{
  board().status = 0x08;
  g_master_volume = 5;
  m_keys.ticks(20);
  main_cycle_sleep_and_wake();

  EXPECT_EQ(board().sleeps, 0);
  EXPECT_EQ(settings().getInt("sound_volume", -1), 5);
  EXPECT_EQ(idle_ticks(), 0u);
  EXPECT_FALSE(g_going_sleep.load());
  EXPECT_FALSE(m_log.contains("enter SLEEP state"));
  const std::string trace = wakeLog();
  EXPECT_EQ(trace.find("call api.powerSleep()"), std::string::npos);
  EXPECT_NE(trace.find("player woke complete"), std::string::npos);
}

TEST_F(CycleSleep, SleepEndsEveryWifiUserFirst)
{
  WiFiConnectorContextStack::getInstance().push("downloadingBooksStart");
  main_cycle_sleep_and_wake();
  EXPECT_EQ(WiFiConnectorContextStack::getInstance().depth(), 0u);
  EXPECT_TRUE(m_log.contains("WiFiConnectorContextStack::_power_off: reason=sleep"));
}

TEST_F(CycleSleep, LowBatteryAfterTheWakeEndsTheCycleWithSwitchOff)
{
  cPlayerEvents::getInstance().irq_OnOperationPwr(0x02);
  main_cycle_sleep_and_wake();
  EXPECT_EQ(eCloseAppCmd.load(), eCloseAppCmdStsemSutdown);
}

TEST_F(CycleSleep, CleanUpCountStoresUpTo49AndRestartsAt50)
{
  // The count that reaches 50 is stored as 0 and reported as due: 48 gives 49, 49 gives 0. A
  // stored 70 also restarts, and a negative count is taken as 0, so -5 gives 1.
  const struct {
    int stored;
    int next;
    bool due;
  } cases[] = {{0, 1, false}, {48, 49, false}, {49, 0, true}, {70, 0, true}, {-5, 1, false}};
  for (const auto& c : cases) {
    settings().setInt("vacuum_tick", c.stored, false);
    EXPECT_EQ(count_sleep_for_cleanup(), c.due) << c.stored;
    EXPECT_EQ(settings().getInt("vacuum_tick", -1), c.next) << c.stored;
  }
  settings().setInt("vacuum_tick", 49, false);
  main_cycle_sleep_and_wake();
  EXPECT_EQ(settings().getInt("vacuum_tick", -1), 0);
  EXPECT_TRUE(m_log.contains("CDbAutoCleaner::vacuum: VACUUM start."));
  // Without this the second check would find the first sleep's VACUUM line.
  m_log.clear();
  main_cycle_sleep_and_wake();
  EXPECT_EQ(settings().getInt("vacuum_tick", -1), 1);
  EXPECT_FALSE(m_log.contains("CDbAutoCleaner::vacuum"));
}

// long_oper_method differs from the rest: out of range it goes to the opposite end instead of the
// nearest, so 3 becomes 0 and -1 becomes 2.
TEST_F(CycleSleep, ValuesReadOnceAreClamped)
{
  const struct {
    const char* name;
    int stored;
    int used;
    int (*read)();
  } cases[] = {
      {"aloud_scheme", 5, 3, [] { return g_aloud_scheme.load(); }},
      {"aloud_scheme", -1, 0, [] { return g_aloud_scheme.load(); }},
      {"narrator_select", 4, 1, [] { return g_narrator_select.load(); }},
      {"narrator_select", -4, 0, [] { return g_narrator_select.load(); }},
      {"long_oper_method", 3, 0, [] { return g_long_oper_method.load(); }},
      {"long_oper_method", -1, 2, [] { return g_long_oper_method.load(); }},
      {"long_oper_method", 1, 1, [] { return g_long_oper_method.load(); }},
      {"sleep_after", 10, 15, [] { return g_auto_sleep_time; }},
      {"sleep_after", 5000, 3600, [] { return g_auto_sleep_time; }},
  };
  for (const auto& c : cases) {
    settings().setInt(c.name, c.stored, true);
    main_cycle_read_values();
    EXPECT_EQ(c.read(), c.used) << c.name << " " << c.stored;
    settings().setInt(c.name, 1, true);
  }
}

TEST_F(CycleNfc, TagTextIsSpokenOnceAndCountsAsActivity)
{
  std::atomic<int> asked{0};
  BridgeNfcHooks hooks;
  // Only the first call hands out a text; later calls report none, as asked has already moved past
  // 0.
  hooks.getTtsString = [&asked](std::wstring* text, bool clear) {
    if (asked++ > 0) return false;
    EXPECT_TRUE(clear);
    *text = L"tag text";
    return true;
  };
  bridge_nfc_hooks_install(hooks);
  settings().setInt("sleep_after", 15, true);
  main_cycle_read_values();
  idle_stamp_set();
  // 30 ticks is short of the 150 needed for sleep but enough to show the tag resetting the idle
  // time.
  m_keys.ticks(30);
  main_cycle_idle();
  EXPECT_EQ(spoken(), Ids{"text"});
  EXPECT_EQ(idle_ticks(), 0u);
  main_cycle_idle();
  EXPECT_EQ(spoken(), Ids{});
  EXPECT_EQ(asked.load(), 2);
}

// The hook is installed and would count any call, so a count of 0 shows that the idle pass does
// not ask on this board.
TEST_F(CycleSleep, BoardWithoutNfcIsNotAskedForTags)
{
  std::atomic<int> asked{0};
  BridgeNfcHooks hooks;
  hooks.getTtsString = [&asked](std::wstring*, bool) {
    ++asked;
    return false;
  };
  bridge_nfc_hooks_install(hooks);
  main_cycle_idle();
  EXPECT_EQ(asked.load(), 0);
}
