// The clock submenus as the settings menu runs them: their items in the settings tree get the
// clock's callbacks, a held JoystickUp steps the minute by one and then by five (the month by
// one throughout), leaving normally applies the edits, and Stop keeps only what an item
// confirmed with "done".
#include "app/menus/menu_engine.h"
#include "app/menus/settings_menu.h"
#include "radio/clock/tests/clock_fixture.h"
#include "radio/clockmenu/clock_menus.h"

#include <future>

namespace {

using namespace clock_test;

class cClockMenusEngineTest : public cClockTest {
protected:
  cClockMenusEngineTest()
  {
    known({"SET_TIME", "SET_ALARM", "CURRENT_MIN", "HOURS", "DAY_OF_MONTH", "MONTH", "YEAR", "PARAM_CHANGE", "DONE",
           "ALARM_ACTIVATE", "SET_ALARM_MINUTE", "SET_ALARM_HOUR", "MELODY_CHOOSE"});
    clockInstallMenus();
  }

  std::future<int> open(const char* msgid)
  {
    MenuElement* element = settings_menu_item(msgid);
    EXPECT_NE(element, nullptr);
    return std::async(std::launch::async, [element] { return EnterMenu(element, nullptr, false, nullptr, false); });
  }

  void key(uint16_t word)
  {
    ASSERT_TRUE(scripted_wait_until([] { return kbd_pending_key() == 0; }));
    m_keys.press(word);
    m_keys.release();
  }

  bool heard(const std::string& id) { return m_reader.waitForLine("MSGID_" + id + " "); }

  // Holds JoystickUp until `count` more items were spoken; those items.
  Ids holdUpFor(size_t count)
  {
    spoken();
    m_keys.press(KBD_BIT_JOYSTICK_UP);
    Ids said;
    scripted_wait_until([&] {
      for (const std::string& id : spoken())
        if (id != "silence") said.push_back(id);
      return said.size() >= count;
    });
    m_keys.release();
    said.resize(std::min(said.size(), count));
    return said;
  }

  // From the minute item of the open time menu: the hour stepped from 10 to 11 and Stop pressed
  // before the step is done; how the menu ended.
  int stepTheHourAndStop(std::future<int>& menu)
  {
    key(KBD_BIT_JOYSTICK_UP);
    EXPECT_TRUE(heard("HOURS"));
    key(KBD_BIT_JOYSTICK_RIGHT);
    EXPECT_TRUE(heard("10"));
    key(KBD_BIT_JOYSTICK_UP);
    EXPECT_TRUE(heard("11"));
    key(KBD_BIT_STOP);
    return finished(menu);
  }

  int finished(std::future<int>& menu)
  {
    if (menu.wait_for(std::chrono::seconds(20)) == std::future_status::ready) return menu.get();
    while (menu.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
      m_keys.press(KBD_BIT_STOP);
      m_keys.release();
    }
    return -1;
  }
};

TEST_F(cClockMenusEngineTest, HeldMinuteAcceleratesAndStopKeepsOnlyWhatWasDone)
{
  setNow(2031, 6, 15, 10, 7, 30);
  auto menu = open("MSGID_SET_TIME");
  ASSERT_TRUE(heard("CURRENT_MIN"));
  key(KBD_BIT_JOYSTICK_RIGHT);
  ASSERT_TRUE(heard("PARAM_CHANGE"));
  ASSERT_TRUE(heard("7"));
  // 8 .. 12 by one, then by five: 15, 20, 25 (twenty and five).
  EXPECT_EQ(holdUpFor(9), (Ids{"8", "9", "10", "11", "12", "15", "20", "20", "5"}));
  ASSERT_TRUE(scripted_wait_until([] { return kbd_held_key() == 0; }));
  key(KBD_BIT_JOYSTICK_LEFT);
  ASSERT_TRUE(heard("DONE"));
  // Only the minute is kept.
  EXPECT_EQ(stepTheHourAndStop(menu), 0);
  ASSERT_TRUE(heard("TIME_OK"));
  ClockDateTime now{};
  GetLocalDateTime(now);
  // Set to 10:25:00; the clock runs on at the program's pace.
  EXPECT_EQ(now.hour, 10);
  EXPECT_GE(now.minute, 25);
  EXPECT_LT(now.minute, 40);
  EXPECT_EQ(board(), (std::vector<std::string>{"push", "clear"}));
}

TEST_F(cClockMenusEngineTest, StopBeforeAnythingIsDoneDropsTheEdit)
{
  setNow(2031, 6, 15, 10, 7, 30);
  auto menu = open("MSGID_SET_TIME");
  ASSERT_TRUE(heard("CURRENT_MIN"));
  EXPECT_EQ(stepTheHourAndStop(menu), 0);
  ClockDateTime now{};
  GetLocalDateTime(now);
  // The clock ran on from 10:07; it was not set to the edited 11 o'clock.
  EXPECT_EQ(now.hour, 10);
  EXPECT_EQ(board(), std::vector<std::string>{});
}

TEST_F(cClockMenusEngineTest, HeldMonthStepsByOneAndLeavingSetsTheDate)
{
  setNow(2031, 6, 15, 10, 7, 30);
  auto menu = open("MSGID_SET_TIME");
  ASSERT_TRUE(heard("CURRENT_MIN"));
  for (const char* next : {"HOURS", "DAY_OF_MONTH", "MONTH"}) {
    key(KBD_BIT_JOYSTICK_UP);
    ASSERT_TRUE(heard(next));
  }
  key(KBD_BIT_JOYSTICK_RIGHT);
  ASSERT_TRUE(heard("JUNE2"));
  EXPECT_EQ(holdUpFor(7), (Ids{"JULY2", "AUGUST2", "SEPTEMBER2", "OCTOBER2", "NOVEMBER2", "DECEMBER2", "JANUARY2"}));
  ASSERT_TRUE(scripted_wait_until([] { return kbd_held_key() == 0; }));
  const uint8_t month = clock_edit_state().dateTime.month;
  key(KBD_BIT_JOYSTICK_LEFT);
  ASSERT_TRUE(heard("DONE"));
  key(KBD_BIT_JOYSTICK_LEFT);
  EXPECT_EQ(finished(menu), 1);
  ClockDateTime now{};
  GetLocalDateTime(now);
  EXPECT_EQ(std::tie(now.month, now.day, now.hour), std::make_tuple(month, uint8_t{15}, uint8_t{10}));
  ASSERT_TRUE(heard("DATE_OK"));
  EXPECT_EQ(board(), (std::vector<std::string>{"push", "clear"}));
}

TEST_F(cClockMenusEngineTest, StopInTheAlarmMenuKeepsWhatWasDoneAndSaysWhenItFires)
{
  setNow(2031, 6, 15, 10, 7, 30);
  storeAlarm(7, 30, false);
  auto menu = open("MSGID_SET_ALARM");
  ASSERT_TRUE(heard("ALARM_ACTIVATE"));
  key(KBD_BIT_JOYSTICK_RIGHT);
  ASSERT_TRUE(heard("ALARM_WILLBE_OFF"));
  key(KBD_BIT_JOYSTICK_UP);
  ASSERT_TRUE(heard("ALARM_WILLBE_ON"));
  key(KBD_BIT_JOYSTICK_LEFT);
  ASSERT_TRUE(heard("DONE"));
  // The hour is stepped but not done when Stop leaves.
  for (const char* next : {"SET_ALARM_MINUTE", "SET_ALARM_HOUR"}) {
    key(KBD_BIT_JOYSTICK_UP);
    ASSERT_TRUE(heard(next));
  }
  key(KBD_BIT_JOYSTICK_RIGHT);
  ASSERT_TRUE(heard("7"));
  key(KBD_BIT_JOYSTICK_UP);
  ASSERT_TRUE(heard("8"));
  key(KBD_BIT_STOP);
  EXPECT_EQ(finished(menu), 0);
  ASSERT_TRUE(heard("ALARM_WILL_FIRE"));
  const AlarmSetting stored = ReadAlarmSetting();
  EXPECT_EQ(std::tie(stored.hour, stored.minute, stored.enabled), std::make_tuple(uint8_t{7}, uint8_t{30}, uint8_t{1}));
  EXPECT_EQ(board(), (std::vector<std::string>{"clear", "set 7:30"}));
}

}  // namespace
