// The alarm submenu's items on the edited alarm: switching it on (refused for an invalid time),
// stepping hour and minute, choosing the melody with the chooser's keys, and the exit that
// stores the alarm and arms the board, or, when cancelled, keeps only what an item confirmed.
#include "app/settings/cSettingsRuntime.h"
#include "radio/clock/tests/clock_fixture.h"
#include "radio/clockmenu/clock_menus.h"

#include <future>

namespace {

using namespace clock_test;

// Works on the edited alarm directly, mostly without a running menu: begin() opens the submenu's
// state, the tests call steps, cancel and exit in the order the menu would, and then compare
// speech, board commands and the stored word.
class cAlarmMenuTest : public cClockTest {
protected:
  cAlarmMenuTest()
  {
    known({"0", "4", "5", "6", "7", "12", "13", "20", "HOUR_3", "MIN_3", "SUNDAY", "MONDAY", "JUNE", "O_15",
           "O_16", "2_2", "1000_2", "30", "O1_1", "1", "2", "3"});
    // 15 June 2031 is a Sunday, so an alarm at 08:00 has already passed and is due on Monday.
    setNow(2031, 6, 15, 10, 20, 30);
  }

  // The alarm must be stored before entering, because entering copies it into the edited state.
  // Speech and board entries are then drained, so a test sees only what it causes itself. A failed
  // ASSERT returns only from this helper, hence the ASSERT_NO_FATAL_FAILURE around its calls.
  void begin(int hour, int minute, bool enabled, int melody = 0)
  {
    storeAlarm(hour, minute, enabled, melody);
    ASSERT_TRUE(cbOnEnterClockMenu(0, nullptr, nullptr));
    spoken();
    board();
  }

  // A reference into the live state, so tests can change the edited alarm as well as read it.
  static AlarmSetting& alarm() { return clock_edit_state().alarm; }

  void writeMelody(int number)
  {
    // Any audio the player can read; the chooser only needs it to last until a key comes.
    std::string wav = "RIFF";
    const auto le32 = [&wav](uint32_t v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    const auto le16 = [&wav](uint16_t v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    // Two seconds of 16-bit mono at 8000 samples a second: 8000 * 2 * 2 = 32000 bytes.
    const uint32_t bytes = 8000 * 2 * 2;
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data header make 36.
    le32(36 + bytes);
    wav += "WAVEfmt ";
    le32(16);
    le16(1);
    le16(1);
    le32(8000);
    le32(16000);
    le16(2);
    le16(16);
    wav += "data";
    le32(bytes);
    wav.append(bytes, '\x10');
    char name[40];
    // File numbers start at 1 and have five digits, so melody 0 is 00001.MP3. The content is WAV
    // in spite of the extension.
    std::snprintf(name, sizeof name, "/Internal Card/ALARM/%.5d.MP3", number);
    m_root.writeFile(name, wav);
  }
};

TEST_F(cAlarmMenuTest, SwitchingOnNeedsAValidAlarmTime)
{
  const struct {
    const char* name;
    int hour;
    Ids said;
    int enabledAfter;
  } cases[] = {
      {"07:00", 7, {"ALARM_WILLBE_ON"}, 1},
      {"stored hour 24", 24, {"ALARM_TIME_NOTSET", "ALARM_WILLBE_OFF"}, 0},
  };
  for (const auto& c : cases) {
    ASSERT_NO_FATAL_FAILURE(begin(c.hour, 0, false));
    MenuElement* activate = nullptr;
    MenuElement item;
    item.m_msg_on_select = "MSGID_ALARM_ACTIVATE";
    // clockFillAlarmMenu walks the children up to a null pointer, so the list needs one.
    MenuElement* children[] = {&item, nullptr};
    MenuElement submenu;
    submenu.m_children = children;
    clockFillAlarmMenu(submenu);
    activate = &item;
    // For hour 24 the toggle first enables the alarm, then the check switches it off again and
    // speaks the reason.
    activate->m_onUp(0, nullptr);
    EXPECT_EQ(spoken(), c.said) << c.name;
    EXPECT_EQ(alarm().enabled, c.enabledAfter) << c.name;
  }
}

TEST_F(cAlarmMenuTest, FieldStepsWrapAndAnInvalidAlarmStartsFromNoon)
{
  // Both fields are out of range, and the enabled flag and melody are set to show that the reset
  // clears them too.
  ASSERT_NO_FATAL_FAILURE(begin(30, 70, true, 2));
  StepAlarmField(+1, eAlarmFieldHour);
  EXPECT_EQ(std::tie(alarm().hour, alarm().minute, alarm().enabled, alarm().melody),
            std::make_tuple(uint8_t{13}, uint8_t{0}, uint8_t{0}, uint8_t{0}));
  StepAlarmField(-1, eAlarmFieldMinute);
  EXPECT_EQ(alarm().minute, 59);
  StepAlarmField(+1, eAlarmFieldMinute | kClockStepByFive);
  EXPECT_EQ(alarm().minute, 0) << "59 drops to 55, and 60 wraps round";
  // 59 is spoken in two parts, "50" and "9"; the other values take one each.
  EXPECT_EQ(spoken(), (Ids{"13", "50", "9", "0"}));
  EXPECT_EQ(clock_edit_state().changed, kClockAlarmChanged);

  // 2 is one past the alarm's fields: the step is logged and nothing is spoken.
  StepAlarmField(+1, 2);
  EXPECT_TRUE(m_log.contains("(427): 'context < 2'"));
  EXPECT_EQ(spoken(), Ids{});
}

TEST_F(cAlarmMenuTest, ExitStoresTheAlarmArmsTheBoardAndSaysWhen)
{
  const struct {
    const char* name;
    // Left on the hour item ("done"), then a minute step dropped by Stop.
    bool cancelAfterDone;
  } cases[] = {{"left normally", false}, {"Stop after the hour was done", true}};
  for (const auto& c : cases) {
    ASSERT_NO_FATAL_FAILURE(begin(7, 0, false));
    // Set directly rather than through the item, which would also speak.
    alarm().enabled = 1;
    StepAlarmField(+1, eAlarmFieldHour);
    if (c.cancelAfterDone) {
      // Confirms 08:00 enabled. The minute step after it is dropped by the cancel, so both cases
      // must end with the same stored alarm.
      cbOnClockItemDone(0, nullptr, nullptr);
      StepAlarmField(+1, eAlarmFieldMinute);
      cbOnCancelClockMenu(0, nullptr, 1);
    }
    // Drops the numbers spoken by the steps, so that the exit's announcement comes first.
    spoken();
    cbOnSetAlarmExit(0, nullptr, nullptr);
    EXPECT_EQ(cSettingsRuntime::getInstance(true)->getAlarm(), AlarmToWord(AlarmSetting{8, 0, 1, 0})) << c.name;
    EXPECT_EQ(board(), (std::vector<std::string>{"clear", "set 8:0"})) << c.name;
    const Ids said = spoken();
    ASSERT_FALSE(said.empty()) << c.name;
    EXPECT_EQ(said.front(), "ALARM_WILL_FIRE") << c.name;
    EXPECT_NE(std::find(said.begin(), said.end(), "MONDAY"), said.end()) << c.name << ": 08:00 has passed today";
  }
}

TEST_F(cAlarmMenuTest, CancelLeavesTheStoredAlarm)
{
  ASSERT_NO_FATAL_FAILURE(begin(7, 0, true, 1));
  StepAlarmField(+1, eAlarmFieldHour);
  alarm().enabled = 0;
  // Nothing was confirmed, so the restore brings back the values from entering with no change
  // flag, and the exit returns without storing or touching the board.
  cbOnCancelClockMenu(0, nullptr, 1);
  spoken();
  cbOnSetAlarmExit(0, nullptr, nullptr);
  EXPECT_EQ(cSettingsRuntime::getInstance(true)->getAlarm(), AlarmToWord(AlarmSetting{7, 0, 1, 1}));
  EXPECT_EQ(board(), std::vector<std::string>{});
  EXPECT_EQ(spoken(), Ids{});
}

TEST_F(cAlarmMenuTest, TheChooserStepsWithTheJoystickAndLeavesWithStop)
{
  for (int number = 1; number <= 4; ++number) writeMelody(number);
  ASSERT_NO_FATAL_FAILURE(begin(7, 0, true, 0));
  // The chooser blocks until a key ends it, so it runs on its own thread while the test presses
  // keys. Stepping down from melody 0 wraps to 3, file 00004.
  auto chooser = std::async(std::launch::async, [] { return ChooseAlarmMelody(-1); });
  // A failed step leaves the chooser playing: Stop ends it before the test goes.
  struct sStopAtEnd {
    std::future<int>& chooser;
    cScriptedKeys& keys;
    // Runs before the future is destroyed, whose destructor would otherwise wait for a chooser
    // that nobody stops. After get() the future is no longer valid, so on success no key is
    // pressed.
    ~sStopAtEnd()
    {
      while (chooser.valid() && chooser.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        keys.press(KBD_BIT_STOP);
        keys.release();
      }
    }
  } stopAtEnd{chooser, m_keys};
  const auto keyDuring = [this](const std::string& file, uint16_t word) {
    // Waiting for the file to appear in the transcript makes sure the key arrives while that
    // melody plays.
    ASSERT_TRUE(m_reader.waitForLine("file /Internal Card/ALARM/" + file)) << file;
    // The melody repeats quickly here: the key before must have been taken, as a hand is slower.
    ASSERT_TRUE(scripted_wait_until([] { return kbd_pending_key() == 0; })) << file;
    m_keys.press(word);
    m_keys.release();
  };
  ASSERT_NO_FATAL_FAILURE(keyDuring("00004.MP3", KBD_BIT_JOYSTICK_RIGHT));  // the chooser's own key: ignored
  ASSERT_NO_FATAL_FAILURE(keyDuring("00004.MP3", KBD_BIT_JOYSTICK_UP));     // wraps to the first
  ASSERT_NO_FATAL_FAILURE(keyDuring("00001.MP3", KBD_BIT_STOP));
  ASSERT_EQ(chooser.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(chooser.get(), 1);
  EXPECT_EQ(alarm().melody, 0);
  Ids said = spoken();
  // The melody repeats an unknown number of times, so its file entries are removed before
  // comparing.
  std::erase_if(said, [](const std::string& id) { return id.rfind("file", 0) == 0; });
  // Two announcements for three keys: the ignored key and Stop add none.
  EXPECT_EQ(said, (Ids{"MELODY", "4", "MELODY", "1_1"}));
}

// No melody files are written here, so the first attempt to play fails and the chooser must return
// by itself.
TEST_F(cAlarmMenuTest, TheChooserGivesUpWhenNoMelodyCanBePlayed)
{
  ASSERT_NO_FATAL_FAILURE(begin(7, 0, true, 0));
  auto chooser = std::async(std::launch::async, [] { return ChooseAlarmMelody(+1); });
  ASSERT_EQ(chooser.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(chooser.get(), 0);
  // The step from 0 to 1 was taken before playing and is kept although the melody failed.
  EXPECT_EQ(alarm().melody, 1);
}

}  // namespace
