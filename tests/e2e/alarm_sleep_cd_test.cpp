// Small things a listener must be able to trust: an alarm the menu answered "done" for stays set
// when the menu is left with Stop; Function+Sleep on a running sleep timer says the one state
// the timer is in; a CD put into the drive and taken out is announced, a USB disk in or not.
#include "tests/e2e/cVocamorProcess.h"
#include "tests/e2e/e2e_steps.h"

#include <gtest/gtest.h>

#include <string>

using namespace e2e_steps;

namespace {

// From standby to the alarm submenu's item in the settings menu.
const tSteps kToTheAlarmMenu = {{kContextMenu, {"MSGID_MAIN_MENU", "MSGID_NETWORK_CFGS"}},
                                {"down", {"MSGID_SET_TIME"}},
                                {"down", {"MSGID_SERVICE"}},
                                {"down", {"MSGID_RECORD_PARAMS"}},
                                {"down", {"MSGID_PLAY_STTINGS"}},
                                {"down", {"MSGID_FM_SETTINGS"}},
                                {"down", {"MSGID_SET_ALARM"}}};

}  // namespace

TEST(AlarmSleepCd, AnAlarmConfirmedItemByItemIsKeptWhenTheMenuIsLeftWithStop)
{
  cVocamorProcess vocamor;
  vocamor.setBoardTime("2031-06-15 00:50:00");
  ASSERT_TRUE(vocamor.startInAdvancedControl({{"play_mode", 0}}));
  ASSERT_NO_FATAL_FAILURE(walk(vocamor, kToTheAlarmMenu));
  ASSERT_NO_FATAL_FAILURE(walk(vocamor, {{"right", {"MSGID_SET_ALARM", "MSGID_ALARM_ACTIVATE"}},
                                         {"right", {"MSGID_PARAM_CHANGE", "MSGID_ALARM_WILLBE_OFF"}},
                                         {"up", {"MSGID_ALARM_WILLBE_ON"}},
                                         {"left", {"MSGID_DONE"}},
                                         {"up", {"MSGID_SET_ALARM_MINUTE"}},
                                         {"up", {"MSGID_SET_ALARM_HOUR"}},
                                         {"right", {"MSGID_PARAM_CHANGE", "MSGID_0 ", "MSGID_ALARM_ENABLED"}}}));
  // One step: a press shorter than the menu's repeat.
  ASSERT_EQ(vocamor.control.command("hold up 700"), "OK");
  ASSERT_TRUE(vocamor.speaks({"MSGID_1_1"}));
  ASSERT_NO_FATAL_FAILURE(walk(vocamor, {{"left", {"MSGID_DONE"}},
                                         // Stop after "done": the alarm is stored and said, not dropped.
                                         {"stop",
                                          {"MSGID_ALARM_WILL_FIRE", "MSGID_1_1", "MSGID_HOUR_1", "MSGID_0 ",
                                           "MSGID_MIN_3", "MSGID_SUNDAY"}}}));
  ASSERT_NE(vocamor.spoken("MSGID_EXIT_MENU"), "");
  ASSERT_TRUE(vocamor.speaks({"MSGID_MODE_BOOKS"}));
  EXPECT_TRUE(boardArmed(vocamor, "01:00"));
  // Play on the alarm submenu says the stored alarm: 01:00, on.
  ASSERT_NO_FATAL_FAILURE(walk(vocamor, kToTheAlarmMenu));
  ASSERT_NO_FATAL_FAILURE(walk(vocamor, {{"play", {"MSGID_SET_ALARM", "MSGID_1_1", "MSGID_HOUR_1"}}}));
  ASSERT_NE(vocamor.spoken("MSGID_ALARM_ENABLED"), "");
}

TEST(AlarmSleepCd, FunctionSleepOnARunningTimerSaysOnlyTheTimeItRunsFor)
{
  cVocamorProcess vocamor;
  vocamor.root.writeFile("/Internal Card/RUNTIME/loglevel.txt", "3");
  ASSERT_TRUE(vocamor.startInAdvancedControl({{"play_mode", 2}}, "MSGID_MODE_FM"));
  ASSERT_NO_FATAL_FAILURE(walk(vocamor, {{"play", {"MSGID_WILLBE", "MSGID_SCAN_BAND", "MSGID_CONFIRM_PLEASE"}},
                                         {"play", {"MSGID_SCAN_BAND", "MSGID_BEGINED"}}}));
  ASSERT_NE(vocamor.spoken("MSGID_ENDED"), "");
  ASSERT_TRUE(vocamor.tunedTo("88.30"));

  // The dialog takes further presses of Function+Sleep until its offer has been said and the
  // keys are up; each press here waits for the end of the last dialog, which the log names
  // with the length it set, so that each press opens the dialog anew.
  const char* const kSet15 = "SetupSleepTimer: the timer runs for 15 minutes";
  ASSERT_TRUE(vocamor.tap("function+sleep"));
  ASSERT_NE(vocamor.spoken("MSGID_AUTOSTOP_IN_15"), "");
  // Each press on the running timer offers its length and says nothing of a cancellation,
  // before or after.
  for (size_t round = 1; round <= 3; ++round) {
    ASSERT_TRUE(logged(vocamor, kSet15, round)) << "round " << round;
    ASSERT_TRUE(vocamor.tap("function+sleep"));
    ASSERT_TRUE(vocamor.speaks({"MSGID_AUTOSTOP_IN_15"})) << "round " << round;
  }
  ASSERT_TRUE(logged(vocamor, kSet15, 4));
  // Another key does switch it off, and says so.
  ASSERT_TRUE(vocamor.tap("jumpcancel"));
  ASSERT_NE(vocamor.spoken("MSGID_AUTOSTOP_CANCELLED"), "");
}

TEST(AlarmSleepCd, ACdPutInAndTakenOutIsAnnounced)
{
  cVocamorProcess vocamor;
  ASSERT_TRUE(vocamor.startInAdvancedControl());
  const std::string usb = vocamor.control.command("usb insert USB Disk");
  ASSERT_EQ(usb.rfind("OK DSK", 0), 0u) << usb;
  ASSERT_TRUE(vocamor.speaks({"MSGID_USB_MEDIA_ON"}));
  const std::string inserted = vocamor.control.command("cd insert Audio CD");
  ASSERT_EQ(inserted.rfind("OK DSK", 0), 0u) << inserted;
  ASSERT_TRUE(vocamor.speaks({"MSGID_CD_INSERTED"}));
  ASSERT_EQ(vocamor.control.command("cd remove " + inserted.substr(3)), "OK");
  ASSERT_TRUE(vocamor.speaks({"MSGID_CD_REMOVED"}));
  // The USB disk, still in, is heard going on its own.
  ASSERT_EQ(vocamor.control.command("usb remove " + usb.substr(3)), "OK");
  ASSERT_TRUE(vocamor.speaks({"MSGID_USB_MEDIA_OFF"}));
}
