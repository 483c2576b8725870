// The clock and the alarm through the running program: the time and the date set in their
// menu reach the program's clock and the board; an alarm set in its menu arms the board, rings
// when the board's clock enters its minute (also on a sleeping board) with its melody, a
// growing volume and the time every ten seconds, snoozes on a key and re-arms on Stop; an
// alarm missed while the program was off rings after start-up, and one that was not is armed
// again at start-up, after a power cut too.
#include "tests/e2e/cVocamorProcess.h"
#include "tests/e2e/e2e_steps.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace e2e_steps;

constexpr const char kMelody[] = "file /Internal Card/ALARM/00001.MP3";
// 07:00, enabled, melody 0, as the setting "alarm" stores it.
constexpr int kAlarmSevenEnabled = 7 | 1 << 16;

// On a numeric item the menu steps while the key is held: a press of 0.7 s gives one step
// (the next would come after 1.1 s of holding), whatever the speech of the item still says.
constexpr const char kStepUp[] = "step up";

bool press(cVocamorProcess& vocamor, const std::string& key)
{
  if (key == kStepUp) return vocamor.control.command("hold up 700") == "OK";
  return vocamor.tap(key);
}

// Passes over what is said until the ring announces one o'clock and `minutes` ("MSGID_5 "):
// "alarm", the hour and the minutes in a row, pauses aside.
::testing::AssertionResult ringAnnounces(cVocamorProcess& vocamor, const std::string& minutes)
{
  const std::vector<std::string> before = {"MSGID_ALARM ", "MSGID_1_1", "MSGID_HOUR_1"};
  for (;;) {
    if (vocamor.spoken(minutes).empty()) return ::testing::AssertionFailure() << "no " << minutes << " was said";
    std::vector<std::string> said;
    const std::vector<std::string>& consumed = vocamor.transcript.consumed();
    for (auto line = consumed.rbegin() + 1; line != consumed.rend() && said.size() < before.size(); ++line)
      if (*line != "silence") said.insert(said.begin(), *line);
    bool announced = said.size() == before.size();
    for (size_t i = 0; announced && i < before.size(); ++i) announced = said[i].rfind(before[i], 0) == 0;
    if (announced) return vocamor.speaks({"MSGID_MIN_3"});
  }
}

void walkPressing(cVocamorProcess& vocamor, const std::vector<std::pair<const char*, tSpoken>>& steps)
{
  for (const auto& [key, items] : steps) {
    ASSERT_TRUE(press(vocamor, key)) << key;
    ASSERT_TRUE(vocamor.speaks(items)) << "after " << key;
  }
}

// From standby: the main menu walked down to the alarm menu, opened on its first item.
void openAlarmMenu(cVocamorProcess& vocamor)
{
  ASSERT_NO_FATAL_FAILURE(walkPressing(vocamor, {{kContextMenu, {"MSGID_MAIN_MENU", "MSGID_NETWORK_CFGS"}},
                                         {"down", {"MSGID_SET_TIME"}},
                                         {"down", {"MSGID_SERVICE"}},
                                         {"down", {"MSGID_RECORD_PARAMS"}},
                                         {"down", {"MSGID_PLAY_STTINGS"}},
                                         {"down", {"MSGID_FM_SETTINGS"}},
                                         {"down", {"MSGID_SET_ALARM"}},
                                         {"right", {"MSGID_SET_ALARM", "MSGID_ALARM_ACTIVATE"}}}));
}

// From standby: the alarm menu, switched on and set to 01:00, left normally; the program says
// when it will fire (today, Sunday 15 June 2031) and leaves the menu.
void setAlarmToOne(cVocamorProcess& vocamor)
{
  ASSERT_NO_FATAL_FAILURE(openAlarmMenu(vocamor));
  ASSERT_NO_FATAL_FAILURE(walkPressing(vocamor, {{"right", {"MSGID_PARAM_CHANGE", "MSGID_ALARM_WILLBE_OFF"}},
                                         {"up", {"MSGID_ALARM_WILLBE_ON"}},
                                         {"left", {"MSGID_DONE"}},
                                         {"up", {"MSGID_SET_ALARM_MINUTE"}},
                                         {"up", {"MSGID_SET_ALARM_HOUR"}},
                                         {"right", {"MSGID_PARAM_CHANGE", "MSGID_0 ", "MSGID_ALARM_ENABLED"}},
                                         {kStepUp, {"MSGID_1_1"}},
                                         {"left", {"MSGID_DONE"}},
                                         {"left",
                                          {"MSGID_ALARM_WILL_FIRE", "MSGID_1_1", "MSGID_HOUR_1", "MSGID_0 ", "MSGID_MIN_3",
                                           "MSGID_SUNDAY", "MSGID_O_15", "MSGID_JUNE ", "MSGID_2_2", "MSGID_1000_2",
                                           "MSGID_30", "MSGID_O1_1", "MSGID_OF_YEAR", "MSGID_SET_ALARM"}},
                                         {"stop", {"MSGID_EXIT_MENU", "MSGID_MODE_BOOKS"}}}));
}

}  // namespace

TEST(ClockAlarm, TimeAndDateSetInTheirMenuReachTheProgramsClockAndTheBoard)
{
  cVocamorProcess vocamor;
  vocamor.setBoardTime("2031-06-15 10:20:00");
  ASSERT_TRUE(vocamor.startInAdvancedControl({{"play_mode", 0}}));
  ASSERT_NO_FATAL_FAILURE(walkPressing(vocamor, {{kContextMenu, {"MSGID_MAIN_MENU", "MSGID_NETWORK_CFGS"}},
                                         {"down", {"MSGID_SET_TIME"}},
                                         {"right", {"MSGID_SET_TIME", "MSGID_CURRENT_MIN"}},
                                         {"up", {"MSGID_HOURS"}},
                                         {"right", {"MSGID_PARAM_CHANGE", "MSGID_10 "}},
                                         {kStepUp, {"MSGID_11 "}},
                                         {"left", {"MSGID_DONE"}},
                                         {"up", {"MSGID_DAY_OF_MONTH"}},
                                         {"up", {"MSGID_MONTH"}},
                                         {"right", {"MSGID_PARAM_CHANGE", "MSGID_JUNE2"}},
                                         {kStepUp, {"MSGID_JULY2"}},
                                         {"left", {"MSGID_DONE"}},
                                         {"left", {"MSGID_TIME_OK", "MSGID_11 ", "MSGID_HOUR_3"}}}));
  ASSERT_NE(vocamor.spoken("MSGID_DATE_OK"), "");
  // Tuesday 15 July 2031.
  EXPECT_TRUE(vocamor.speaks({"MSGID_TUESDAY", "MSGID_O_15", "MSGID_JULY "}));
  ASSERT_NE(vocamor.spoken("MSGID_SET_TIME"), "");
  const std::string pushed = vocamor.control.command("query pushtime");
  EXPECT_EQ(pushed.rfind("OK 2031-07-15 11:", 0), 0u) << pushed;
  const std::string board = vocamor.control.command("clock now");
  EXPECT_EQ(board.rfind("OK 2031-07-15 11:", 0), 0u) << board;
  ASSERT_NO_FATAL_FAILURE(walkPressing(vocamor, {{"stop", {"MSGID_EXIT_MENU", "MSGID_MODE_BOOKS"}}}));
  // The Sleep key reads the program's clock.
  ASSERT_NO_FATAL_FAILURE(walkPressing(vocamor, {{"sleep", {"MSGID_11 ", "MSGID_HOUR_3"}}}));
}

TEST(ClockAlarm, QuickTapsStepTheAlarmMinutesByOneEach)
{
  cVocamorProcess vocamor;
  // 07:00, switched off.
  ASSERT_TRUE(vocamor.startInAdvancedControl({{"play_mode", 0}, {"alarm", 7}}));
  ASSERT_NO_FATAL_FAILURE(openAlarmMenu(vocamor));
  ASSERT_NO_FATAL_FAILURE(walkPressing(vocamor, {{"up", {"MSGID_SET_ALARM_MINUTE"}},
                                         {"right", {"MSGID_PARAM_CHANGE", "MSGID_0 "}}}));
  // Quick presses, each down while the step before is still spoken and let go before a hold
  // would repeat: each steps by one.
  for (int tap = 0; tap < 25; ++tap) {
    ASSERT_EQ(vocamor.control.command("hold down 700"), "OK");
    ASSERT_NE(vocamor.nextSpoken(), "") << "tap " << tap;
  }
  ASSERT_TRUE(vocamor.tap("left"));
  ASSERT_NE(vocamor.spoken("MSGID_DONE"), "");
  ASSERT_TRUE(vocamor.tap("left"));
  ASSERT_NE(vocamor.spoken("MSGID_SET_ALARM"), "");
  // Standby names the mode once the settings are on the card.
  ASSERT_TRUE(vocamor.tap("stop"));
  ASSERT_NE(vocamor.spoken("MSGID_EXIT_MENU"), "");
  ASSERT_NE(vocamor.spoken("MSGID_MODE_BOOKS"), "");
  // 07:35: the hour in the low byte, the minutes in the next.
  EXPECT_EQ(vocamor.setting("alarm"), std::optional<std::string>(std::to_string(7 | 35 << 8)));
}

TEST(ClockAlarm, AnAlarmSetInItsMenuRingsAtItsMinuteSnoozesOnAKeyAndReArmsOnStop)
{
  cVocamorProcess vocamor;
  vocamor.setBoardTime("2031-06-15 00:50:00");
  // The ring logs each volume it sets at message level.
  vocamor.root.writeFile("/Internal Card/RUNTIME/loglevel.txt", "3");
  ASSERT_TRUE(vocamor.startInAdvancedControl({{"play_mode", 0}}));
  ASSERT_NO_FATAL_FAILURE(setAlarmToOne(vocamor));
  ASSERT_TRUE(boardArmed(vocamor, "01:00"));

  // The board's clock (and with its report the program's) just before the minute.
  ASSERT_EQ(vocamor.control.command("clock set 2031-06-15 00:59:58"), "OK");
  ASSERT_NE(vocamor.spoken(kMelody), "");
  // Every ten seconds: "alarm" and the time.
  ASSERT_NE(vocamor.spoken("MSGID_ALARM "), "");
  EXPECT_TRUE(vocamor.speaks({"MSGID_1_1", "MSGID_HOUR_1", "MSGID_0 ", "MSGID_MIN_3"}));
  ASSERT_NE(vocamor.spoken(kMelody), "");
  ASSERT_NE(vocamor.spoken("MSGID_ALARM "), "");
  // From silence the volume grows by five every five seconds.
  EXPECT_TRUE(logged(vocamor, "RingAlarm: level 0, melody 0"));
  EXPECT_TRUE(logged(vocamor, "RingAlarm: volume 0"));
  EXPECT_TRUE(logged(vocamor, "RingAlarm: volume 5"));
  EXPECT_TRUE(logged(vocamor, "RingAlarm: volume 10"));

  // A key other than Stop snoozes: the board is armed five minutes on.
  ASSERT_TRUE(vocamor.tap("up"));
  ASSERT_TRUE(boardArmed(vocamor, "01:05"));

  ASSERT_EQ(vocamor.control.command("clock set 2031-06-15 01:04:58"), "OK");
  // The snoozed ring's own announcement: 01:05. The first ring may have begun its own, 01:00,
  // once more before the key reached it.
  ASSERT_TRUE(ringAnnounces(vocamor, "MSGID_5 "));
  ASSERT_TRUE(vocamor.tap("stop"));
  ASSERT_NE(vocamor.spoken("MSGID_STOP"), "");
  // The daily time again, for tomorrow.
  ASSERT_TRUE(boardArmed(vocamor, "01:00"));
}

TEST(ClockAlarm, TheAlarmWakesTheSleepingBoardAndRings)
{
  cVocamorProcess vocamor;
  vocamor.setTimeScale(10);
  vocamor.setBoardTime("2031-06-15 00:20:00");
  ASSERT_TRUE(vocamor.startInAdvancedControl({{"play_mode", 0}, {"sleep_after", 15}}));
  ASSERT_NO_FATAL_FAILURE(setAlarmToOne(vocamor));
  ASSERT_TRUE(boardArmed(vocamor, "01:00"));
  ASSERT_TRUE(vocamor.control.waitEvent("sleep", 30000));

  // Only the board's clock moves: nothing reaches the sleeping program before the alarm.
  ASSERT_EQ(vocamor.control.command("time 2031-06-15 00:59:58"), "OK");
  ASSERT_NE(vocamor.spoken(kMelody, std::chrono::seconds(30)), "");
  ASSERT_TRUE(vocamor.tap("stop"));
  ASSERT_NE(vocamor.spoken("MSGID_STOP"), "");
  ASSERT_TRUE(boardArmed(vocamor, "01:00"));
}

TEST(ClockAlarm, AnAlarmMissedWhileTheProgramWasOffRingsAfterStartUpWithinFiveMinutes)
{
  const struct {
    const char* boardTime;
    bool rings;
  } cases[] = {{"2031-06-15 07:03:00", true}, {"2031-06-15 07:06:00", false}};
  for (const auto& c : cases) {
    cVocamorProcess vocamor;
    vocamor.setBoardTime(c.boardTime);
    ASSERT_TRUE(vocamor.setSetting("alarm", kAlarmSevenEnabled));
    ASSERT_TRUE(vocamor.setSetting("control_mode", 0));
    ASSERT_TRUE(vocamor.start());
    if (c.rings) {
      ASSERT_NE(vocamor.spoken(kMelody), "") << c.boardTime;
      ASSERT_TRUE(vocamor.tap("stop"));
      ASSERT_NE(vocamor.spoken("MSGID_STOP"), "") << c.boardTime;
      ASSERT_TRUE(boardArmed(vocamor, "07:00")) << c.boardTime;
      ASSERT_NE(vocamor.spoken("MSGID_SIVRA_READY"), "") << c.boardTime;
    } else {
      ASSERT_NE(vocamor.spoken("MSGID_SIVRA_READY"), "") << c.boardTime;
      for (const std::string& line : vocamor.transcript.consumed())
        EXPECT_EQ(line.find("/ALARM/"), std::string::npos) << c.boardTime << ": " << line;
      // The alarm passed too long ago to ring, and waits for tomorrow.
      EXPECT_TRUE(boardArmed(vocamor, "07:00")) << c.boardTime;
    }
  }
}

TEST(ClockAlarm, AnAlarmSetBeforeThePowerWasCutIsArmedAgainAtStartUpAndRings)
{
  cVocamorProcess vocamor;
  vocamor.setBoardTime("2031-06-15 00:50:00");
  ASSERT_TRUE(vocamor.startInAdvancedControl({{"play_mode", 0}}));
  ASSERT_NO_FATAL_FAILURE(setAlarmToOne(vocamor));
  ASSERT_TRUE(boardArmed(vocamor, "01:00"));

  // The board comes back without the alarm; the program arms it again.
  vocamor.powerLoss();
  ASSERT_TRUE(vocamor.start());
  ASSERT_TRUE(vocamor.speaks({"MSGID_SIVRA_READY", "MSGID_MODE_BOOKS"}));
  ASSERT_TRUE(boardArmed(vocamor, "01:00"));
  ASSERT_EQ(vocamor.control.command("clock set 2031-06-15 00:59:58"), "OK");
  ASSERT_NE(vocamor.spoken(kMelody), "");
  ASSERT_TRUE(vocamor.tap("stop"));
  ASSERT_NE(vocamor.spoken("MSGID_STOP"), "");
  ASSERT_TRUE(boardArmed(vocamor, "01:00"));
}
