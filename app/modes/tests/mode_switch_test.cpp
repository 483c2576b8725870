// Walking the modes in standby: wrap-around, the navigation level left behind, clamped stored
// values, and the simplified control that locks the walk and offers advanced control.
#include "app/modes/nav_switch.h"
#include "app/modes/tests/modes_fixture.h"
#include "app/keyboard/kbd_codes.h"

#include <deque>

using spoken_test::Ids;

TEST_F(cModesTest, SwitchingWrapsStoresTheModeAndLeavesTheBookLevelBehind)
{
  const struct {
    int stored;
    int direction;
    int mode;
    const char* announcement;
    const char* passBy;  // the setting written for the mode left, null for none
    int passByValue;
  } cases[] = {
      {0, +1, 1, "MODE_PLAYER", "book_pass_by", 2},
      {0, -1, 5, "MODE_INTERNET", "book_pass_by", 2},
      {5, +1, 0, "MODE_BOOKS", nullptr, 0},
      {1, +1, 2, "MODE_FM", "mp3_pass_by", 1},
      {2, +1, 3, "MODE_SYNTH", nullptr, 0},
      {3, -1, 2, "MODE_FM", "doc_pass_by", 2},
      {4, +1, 5, "MODE_INTERNET", "daisy_pass_by", 1},
      {9, -1, 4, "MODE_DAISY", nullptr, 0},
      {-3, +1, 1, "MODE_PLAYER", "book_pass_by", 2},
      {9, 0, 5, "MODE_INTERNET", nullptr, 0},
      {-3, 0, 0, "MODE_BOOKS", nullptr, 0},
  };
  const char* passByKeys[] = {"book_pass_by", "mp3_pass_by", "doc_pass_by", "daisy_pass_by"};
  for (const auto& c : cases) {
    const std::string label = std::to_string(c.stored) + " by " + std::to_string(c.direction);
    settings().setInt("play_mode", c.stored, true);
    for (const char* key : passByKeys) settings().setInt(key, -1, false);
    nav_switch_mode(c.direction);
    EXPECT_EQ(settings().getInt("play_mode", -99), c.mode) << label;
    EXPECT_EQ(spoken(), Ids{c.announcement}) << label;
    for (const char* key : passByKeys) {
      const bool written = c.passBy && std::string(key) == c.passBy;
      EXPECT_EQ(settings().getInt(key, -99), written ? c.passByValue : -1) << label << " " << key;
    }
  }
}

TEST_F(cModesTest, TheStoredModeIsFlushedAndTheAnnouncementClamps)
{
  settings().setInt("play_mode", 4, true);
  nav_switch_mode(+1);
  std::string stored;
  ASSERT_TRUE(settings().readParam("play_mode", stored));
  EXPECT_EQ(stored, "5") << "the new mode reaches books2.db at once";
  spoken();
  const struct {
    int stored;
    const char* announcement;
  } cases[] = {{9, "MODE_INTERNET"}, {-3, "MODE_BOOKS"}, {3, "MODE_SYNTH"}};
  for (const auto& c : cases) {
    settings().setInt("play_mode", c.stored, false);
    nav_mode_announce();
    EXPECT_EQ(spoken(), Ids{c.announcement}) << c.stored;
    EXPECT_EQ(settings().getInt("play_mode", -99), c.stored) << "announcing stores nothing";
  }
}

TEST_F(cModesTest, SimplifiedControlLocksTheWalkWithTheErrorSignal)
{
  g_simplified_control = 1;
  settings().setInt("play_mode", 3, true);
  // The store outlives a test in this process, so the level starts from a known value.
  settings().setInt("doc_pass_by", -1, false);
  nav_switch_mode(+1);
  EXPECT_EQ(settings().getInt("play_mode", -99), 3);
  EXPECT_EQ(settings().getInt("doc_pass_by", -99), -1);
  const Ids heard = spoken();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].rfind("signal 4", 0), 0u) << heard[0];
}

TEST_F(cModesTest, EveryThirdSimplifiedPressOffersAdvancedControl)
{
  g_simplified_control = 1;
  settings().setInt("control_mode", 1, true);
  std::deque<bool> answers = {false, true, false};
  std::vector<std::string> asked;
  m_services.askConfirmWillBe = [&](const char* msgid) {
    asked.push_back(msgid);
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  };
  install();

  simplified_mode_key(eScanPlay);
  simplified_mode_key(eScanJoystickLeft);
  EXPECT_EQ(spoken(), Ids{}) << "other keys do nothing";

  const struct {
    int presses;
    size_t asked;
    int control;
    Ids heard;
  } steps[] = {
      {2, 0, 1, {"SIMPLIFIED_MODE", "SIMPLIFIED_MODE"}},
      {1, 1, 1, {"SIMPLIFIED_MODE"}},  // declined: the count goes on
      {2, 1, 1, {"SIMPLIFIED_MODE", "SIMPLIFIED_MODE"}},
      {1, 2, 0, {"SIMPLIFIED_MODE", "ADVANCED"}},  // the sixth press asks again
      {2, 2, 0, {"SIMPLIFIED_MODE", "SIMPLIFIED_MODE"}},
      {1, 3, 0, {"SIMPLIFIED_MODE"}},  // confirming reset the count to 0
  };
  int step = 0;
  for (const auto& s : steps) {
    for (int i = 0; i < s.presses; ++i) simplified_mode_key(i % 2 ? eScanJoystickUp : eScanJoystickDown);
    EXPECT_EQ(asked.size(), s.asked) << "step " << step;
    EXPECT_EQ(g_simplified_control, s.control) << "step " << step;
    EXPECT_EQ(spoken(), s.heard) << "step " << step;
    ++step;
  }
  EXPECT_EQ(asked.front(), "MSGID_SIMPLIFIED_MODE_CANCELLEATION");
  std::string stored;
  ASSERT_TRUE(settings().readParam("control_mode", stored));
  EXPECT_EQ(stored, "0") << "advanced control is flushed to books2.db";
}
