// The settings menu from standby: walked by keys with spoken items, list values changed inside
// the edit with their clamps, Stop and the time-out restoring and closing every level.
#include "tests/e2e/cVocamorProcess.h"
#include "tests/e2e/e2e_steps.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace e2e_steps;

// Taps the key; the program answers with `items`.
// From standby into the service submenu's "sleep after" item, changing its value of 45 s.
void openSleepAfter(cVocamorProcess& vocamor)
{
  // JoystickDown from the first item goes round to the last; an entered submenu says its own
  // name and its first item.
  ASSERT_NO_FATAL_FAILURE(walk(vocamor, {{kContextMenu, {"MSGID_MAIN_MENU", "MSGID_NETWORK_CFGS"}},
                                         {"down", {"MSGID_SET_TIME"}},
                                         {"down", {"MSGID_SERVICE"}},
                                         {"right", {"MSGID_SERVICE", "MSGID_MEMORY_USAGE"}},
                                         {"down", {"MSGID_LOAD_ALL_SETTINGS"}},
                                         {"down", {"MSGID_SAVE_ALL_SETTINGS"}},
                                         {"down", {"MSGID_SLEEP_BEFORE"}},
                                         {"right", {"MSGID_PARAM_CHANGE", "MSGID_40", "MSGID_5", "MSGID_SEC_3"}}}));
}

}  // namespace

TEST(WalkMenu, SleepAfterStepsToTheListInsideTheEditStopRestoresLeftCommits)
{
  cVocamorProcess vocamor;
  // 45 is not in the list (an imported value); the first steps land on 60 and 30.
  ASSERT_TRUE(vocamor.startInAdvancedControl({{"sleep_after", 45}}));
  ASSERT_NO_FATAL_FAILURE(openSleepAfter(vocamor));

  ASSERT_NO_FATAL_FAILURE(step(vocamor, "up", {"MSGID_1_2", "MSGID_MIN_1"}));
  // The change lives in the edit until it is committed.
  EXPECT_EQ(vocamor.setting("sleep_after"), "45");
  // Down from 60 to 30, then 15; at the end of the list the error signal and 15 again.
  ASSERT_NO_FATAL_FAILURE(walk(vocamor, {{"down", {"MSGID_30", "MSGID_SEC_3"}},
                                         {"down", {"MSGID_15", "MSGID_SEC_3"}},
                                         {"down", {"signal 4", "MSGID_15", "MSGID_SEC_3"}}}));

  // Stop in the parameter closes every level and restores the value.
  ASSERT_NO_FATAL_FAILURE(step(vocamor, "stop", {"MSGID_EXIT_MENU", "MSGID_MODE_BOOKS"}));
  EXPECT_EQ(vocamor.setting("sleep_after"), "45");

  // Down from 45 lands on 30; Left commits and the parent says it is done.
  ASSERT_NO_FATAL_FAILURE(openSleepAfter(vocamor));
  ASSERT_NO_FATAL_FAILURE(walk(vocamor, {{"down", {"MSGID_30", "MSGID_SEC_3"}},
                                         {"left", {"MSGID_DONE"}},
                                         {"left", {"MSGID_SERVICE"}},
                                         {"stop", {"MSGID_EXIT_MENU", "MSGID_MODE_BOOKS"}}}));
  EXPECT_EQ(vocamor.setting("sleep_after"), "30");
}

TEST(WalkMenu, ARateAtItsTopStaysSilentWhereAVolumeSignals)
{
  cVocamorProcess vocamor;
  ASSERT_TRUE(vocamor.startInAdvancedControl({{"rate_aloud", 15}, {"rel_narr_vol", 6}}));
  // JoystickDown walks backwards from the first item round to playback (the board's Bluetooth
  // item, when present, lies on the other side).
  ASSERT_NO_FATAL_FAILURE(walk(vocamor, {{kContextMenu, {"MSGID_MAIN_MENU", "MSGID_NETWORK_CFGS"}},
                                         {"down", {"MSGID_SET_TIME"}},
                                         {"down", {"MSGID_SERVICE"}},
                                         {"down", {"MSGID_RECORD_PARAMS"}},
                                         {"down", {"MSGID_PLAY_STTINGS"}},
                                         {"right", {"MSGID_PLAY_STTINGS", "MSGID_INFO_RATE_PECENT"}}}));
  // 15 is 300 per cent; Up there repeats the value without a signal.
  ASSERT_NO_FATAL_FAILURE(walk(vocamor, {{"right", {"MSGID_PARAM_CHANGE", "MSGID_300", "MSGID_PERCENT3"}},
                                         {"up", {"MSGID_300", "MSGID_PERCENT3"}}}));
  ASSERT_NO_FATAL_FAILURE(step(vocamor, "left", {"MSGID_DONE"}));
  ASSERT_NO_FATAL_FAILURE(walk(vocamor, {{"up", {"MSGID_REL_VL_NARR"}}, {"right", {"MSGID_PARAM_CHANGE", "MSGID_6"}}}));
  // Up at 6 plays the error signal.
  ASSERT_NO_FATAL_FAILURE(step(vocamor, "up", {"signal 4", "MSGID_6"}));
  ASSERT_NO_FATAL_FAILURE(step(vocamor, "stop", {"MSGID_EXIT_MENU"}));
  EXPECT_EQ(vocamor.setting("rate_aloud"), "15");
  EXPECT_EQ(vocamor.setting("rel_narr_vol"), "6");
}

TEST(WalkMenu, SilenceEndsTheWholeMenuAtTheTimeOutAndRestoresTheValue)
{
  cVocamorProcess vocamor;
  // 300 s of program time pass in a few seconds.
  vocamor.setTimeScale(40);
  ASSERT_TRUE(vocamor.startInAdvancedControl({{"sleep_after", 45}}));
  ASSERT_NO_FATAL_FAILURE(openSleepAfter(vocamor));
  ASSERT_NO_FATAL_FAILURE(step(vocamor, "up", {"MSGID_1_2", "MSGID_MIN_1"}));

  EXPECT_TRUE(vocamor.speaks({"MSGID_EXIT_MENU", "MSGID_MODE_BOOKS"}, std::chrono::seconds(60)));
  EXPECT_EQ(vocamor.setting("sleep_after"), "45");
  // Standby again.
  ASSERT_NO_FATAL_FAILURE(step(vocamor, "up", {"MSGID_MODE_PLAYER"}));
}

TEST(WalkMenu, ControlModeChangedAndCancelledLeavesAdvancedControlAndTheModeAsTheyWere)
{
  cVocamorProcess vocamor;
  ASSERT_TRUE(vocamor.startInAdvancedControl({{"play_mode", 1}}, "MSGID_MODE_PLAYER"));

  // Simplified control also resets the mode to talking books, inside the edit.
  ASSERT_NO_FATAL_FAILURE(walk(vocamor, {{kContextMenu, {"MSGID_MAIN_MENU", "MSGID_NETWORK_CFGS"}},
                                         {"up", {"MSGID_GENERAL_SETTINGS"}},
                                         {"right", {"MSGID_GENERAL_SETTINGS", "MSGID_CONTROL_MODE"}},
                                         {"right", {"MSGID_PARAM_CHANGE", "MSGID_ADVANCED"}},
                                         {"up", {"MSGID_SIMPLIFIED"}}}));
  EXPECT_EQ(vocamor.setting("control_mode"), "0");
  EXPECT_EQ(vocamor.setting("play_mode"), "1");

  // Stop undoes both; standby announces the mode again and the joystick walks on.
  ASSERT_NO_FATAL_FAILURE(walk(vocamor, {{"stop", {"MSGID_EXIT_MENU", "MSGID_MODE_PLAYER"}}, {"up", {"MSGID_MODE_FM"}}}));
  EXPECT_EQ(vocamor.setting("control_mode"), "0");
}

TEST(WalkMenu, APlayerEventLeavesEveryLevelRestoringTheValue)
{
  cVocamorProcess vocamor;
  ASSERT_TRUE(vocamor.startInAdvancedControl({{"sleep_after", 45}}));
  ASSERT_NO_FATAL_FAILURE(openSleepAfter(vocamor));
  ASSERT_NO_FATAL_FAILURE(step(vocamor, "up", {"MSGID_1_2", "MSGID_MIN_1"}));

  // The event stays pending for standby, which reports it after the menu is gone.
  ASSERT_EQ(vocamor.control.command("card insert"), "OK");
  EXPECT_TRUE(vocamor.speaks({"MSGID_EXIT_MENU", "MSGID_MODE_BOOKS", "MSGID_SD_INSERTED"}));
  EXPECT_EQ(vocamor.setting("sleep_after"), "45");
}
