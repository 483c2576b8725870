// The six play modes in standby: walking them with the joystick, what is stored in books2.db,
// running each one from standby, and the walk locked in simplified control.
#include "tests/e2e/cVocamorProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char* kLevelKeys[4] = {"book_pass_by", "mp3_pass_by", "doc_pass_by", "daisy_pass_by"};

// The navigation levels of the book modes at 0, so that what a switch writes shows.
const std::vector<std::pair<std::string, int>> kLevelsAtZero = {
    {kLevelKeys[0], 0}, {kLevelKeys[1], 0}, {kLevelKeys[2], 0}, {kLevelKeys[3], 0}};

}  // namespace

TEST(WalkModes, JoystickWalksTheSixModesWrappingRoundAndStoresModeAndLevels)
{
  cVocamorProcess vocamor;
  ASSERT_TRUE(vocamor.startInAdvancedControl(kLevelsAtZero));

  // After each switch: the announcement, "play_mode" and the levels left behind by book modes
  // (book, mp3, doc, daisy); leaving radio or internet writes none.
  const struct {
    const char* key;
    const char* announcement;
    const char* mode;
    const char* levels[4];
  } steps[] = {
      {"up", "MSGID_MODE_PLAYER", "1", {"2", "0", "0", "0"}},
      {"up", "MSGID_MODE_FM", "2", {"2", "1", "0", "0"}},
      {"up", "MSGID_MODE_SYNTH", "3", {"2", "1", "0", "0"}},
      {"up", "MSGID_MODE_DAISY", "4", {"2", "1", "2", "0"}},
      {"up", "MSGID_MODE_INTERNET", "5", {"2", "1", "2", "1"}},
      {"up", "MSGID_MODE_BOOKS", "0", {"2", "1", "2", "1"}},
      {"down", "MSGID_MODE_INTERNET", "5", {"2", "1", "2", "1"}},
      {"down", "MSGID_MODE_DAISY", "4", {"2", "1", "2", "1"}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.announcement);
    ASSERT_TRUE(vocamor.tap(step.key));
    ASSERT_TRUE(vocamor.speaks({step.announcement}));
    EXPECT_EQ(vocamor.setting("play_mode"), step.mode);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(vocamor.setting(kLevelKeys[i]), step.levels[i]) << kLevelKeys[i];
  }
}

TEST(WalkModes, EachModeWithoutItsContentSaysSoAndReturnsToStandby)
{
  cVocamorProcess vocamor;
  std::vector<std::pair<std::string, int>> settings = kLevelsAtZero;
  // The radio opens on its favourites, of which there are none.
  settings.emplace_back("fm_subfunc", 2);
  ASSERT_TRUE(vocamor.startInAdvancedControl(settings));

  // Modes in walking order; Play and JoystickRight both run the current mode. Back in standby
  // JoystickUp switches to the next mode. The internet mode finds no stored Wi-Fi network
  // and ends. A book reader that finds no medium also says that it stops. The player
  // always has the internal card's recordings: it waits on the empty record folder until Stop.
  const struct {
    const char* startKey;
    std::vector<std::string> missing;
    const char* leaveKey;
    const char* next;
  } modes[] = {
      {"play", {"MSGID_NO_MEDIAS", "MSGID_STOP"}, nullptr, "MSGID_MODE_PLAYER"},
      {"right", {"MSGID_AUDIOFILE_NF", "MSGID_INTERNAL_MEMORY", "MSGID_RECFOLDER_MEMO"}, "stop", "MSGID_MODE_FM"},
      {"play", {"MSGID_NOT_PROGRAMMED", "MSGID_STOP"}, nullptr, "MSGID_MODE_SYNTH"},
      {"play", {"MSGID_NO_MEDIAS", "MSGID_STOP"}, nullptr, "MSGID_MODE_DAISY"},
      {"right", {"MSGID_NO_MEDIAS", "MSGID_STOP"}, nullptr, "MSGID_MODE_INTERNET"},
      {"play", {"MSGID_NO_NETWORKS"}, nullptr, "MSGID_MODE_BOOKS"},
  };
  for (const auto& mode : modes) {
    SCOPED_TRACE(mode.next);
    ASSERT_TRUE(vocamor.tap(mode.startKey));
    EXPECT_TRUE(vocamor.speaks(mode.missing));
    if (mode.leaveKey) {
      ASSERT_TRUE(vocamor.tap(mode.leaveKey));
      EXPECT_TRUE(vocamor.speaks({"MSGID_STOP"}));
    }
    ASSERT_TRUE(vocamor.tap("up"));
    ASSERT_TRUE(vocamor.speaks({mode.next}));
  }
}

TEST(WalkModes, AStoredModeOutOfRangeRunsAsTheNearestMode)
{
  const struct {
    int stored;
    const char* announced;
    const char* startKey;
    std::vector<std::string> missing;
    const char* next;
  } cases[] = {
      {9, "MSGID_MODE_INTERNET", "play", {"MSGID_NO_NETWORKS"}, "MSGID_MODE_BOOKS"},
      {-3, "MSGID_MODE_BOOKS", "right", {"MSGID_NO_MEDIAS", "MSGID_STOP"}, "MSGID_MODE_PLAYER"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    cVocamorProcess vocamor;
    ASSERT_TRUE(vocamor.startInAdvancedControl({{"play_mode", c.stored}}, c.announced));
    ASSERT_TRUE(vocamor.tap(c.startKey));
    EXPECT_TRUE(vocamor.speaks(c.missing));
    ASSERT_TRUE(vocamor.tap("up"));
    EXPECT_TRUE(vocamor.speaks({c.next}));
  }
}

TEST(WalkModes, SimplifiedControlLocksTheWalkAndEveryThirdPressOffersAdvancedControl)
{
  cVocamorProcess vocamor;
  // Simplified control is the default; it announces no mode.
  ASSERT_TRUE(vocamor.start());
  ASSERT_TRUE(vocamor.speaks({"MSGID_SIVRA_READY"}));

  for (const char* key : {"up", "down"}) {
    ASSERT_TRUE(vocamor.tap(key));
    ASSERT_TRUE(vocamor.speaks({"MSGID_SIMPLIFIED_MODE "}));
  }
  ASSERT_TRUE(vocamor.tap("up"));
  ASSERT_TRUE(vocamor.speaks({"MSGID_SIMPLIFIED_MODE ", "MSGID_WILLBE", "MSGID_SIMPLIFIED_MODE_CANCELLEATION",
                              "MSGID_CONFIRM_PLEASE"}));
  ASSERT_TRUE(vocamor.tap("play"));
  EXPECT_TRUE(vocamor.speaks({"MSGID_ADVANCED"}));
  EXPECT_EQ(vocamor.setting("control_mode"), "0");
  // Advanced control walks the modes.
  ASSERT_TRUE(vocamor.tap("up"));
  EXPECT_TRUE(vocamor.speaks({"MSGID_MODE_PLAYER"}));
}

// The mode is stored before it is announced, and the store does not wait for the card: a
// power loss right after the announcement still finds the new mode, and so does the next start.
TEST(WalkModes, TheModeAnnouncedIsStoredEvenWhenThePowerGoesAtOnce)
{
  cVocamorProcess vocamor;
  ASSERT_TRUE(vocamor.startInAdvancedControl({{"play_mode", 0}}));
  ASSERT_TRUE(vocamor.control.command("press up") == "OK");
  ASSERT_FALSE(vocamor.spoken("MSGID_MODE_PLAYER").empty());
  vocamor.powerLoss();
  EXPECT_EQ(vocamor.setting("play_mode"), "1");

  ASSERT_TRUE(vocamor.start());
  EXPECT_TRUE(vocamor.speaks({"MSGID_SIVRA_READY", "MSGID_MODE_PLAYER"}));
  ASSERT_TRUE(vocamor.tap("down"));
  ASSERT_FALSE(vocamor.spoken("MSGID_MODE_BOOKS").empty());
  vocamor.powerLoss();
  EXPECT_EQ(vocamor.setting("play_mode"), "0");
}
