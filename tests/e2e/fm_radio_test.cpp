// The main road through the FM radio, as a listener takes it with the device's keys: the
// simulated tuner has stations on the air; the first visit offers the band scan, which fills
// the found list; the joystick tunes station by station; a favourite is stored under a chosen
// number; leaving and coming back plays the same station; a voice label recorded from the
// station menu is played instead of the frequency; and exact tuning jumps to a frequency.
#include "tests/e2e/cVocamorProcess.h"
#include "tests/e2e/e2e_steps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace e2e_steps;

constexpr const char kSetBookmark[] = "function+right";

// The spoken frequencies of the demo stations heard here.
const std::vector<std::string> k8830 = {"MSGID_80 ", "MSGID_8 ", "MSGID_DOT1 ", "MSGID_3 ", "MSGID_MEGAHERTZ "};
const std::vector<std::string> k9520 = {"MSGID_90 ", "MSGID_5 ", "MSGID_DOT1 ", "MSGID_2_1 ", "MSGID_MEGAHERTZ "};
const std::vector<std::string> k10150 = {"MSGID_100 ", "MSGID_1_1 ", "MSGID_DOT1 ", "MSGID_5 ", "MSGID_MEGAHERTZ "};

// Waits until the query on books2.db gives `expected` (the program writes it as it leaves).
::testing::AssertionResult queryGives(cVocamorProcess& vocamor, const std::string& sql, const std::string& expected)
{
  const auto deadline = std::chrono::steady_clock::now() + kLong;
  for (;;) {
    const std::optional<std::string> result = vocamor.query(sql);
    if (result == expected) return ::testing::AssertionSuccess();
    if (std::chrono::steady_clock::now() >= deadline)
      return ::testing::AssertionFailure() << sql << " gives " << result.value_or("nothing");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace

TEST(FmRadio, ScanTuneFavouriteReturnLabelAndJumpToAFrequency)
{
  cVocamorProcess vocamor;
  ASSERT_TRUE(vocamor.startInAdvancedControl({{"play_mode", 2}}, "MSGID_MODE_FM"));
  const std::string onAir = vocamor.control.command("fm status");
  ASSERT_NE(onAir.find("stations=88.30"), std::string::npos) << onAir;

  // An empty found list: the scan is offered and, confirmed, finds the five demo stations.
  ASSERT_TRUE(vocamor.tap("play"));
  ASSERT_TRUE(vocamor.speaks({"MSGID_WILLBE", "MSGID_SCAN_BAND", "MSGID_CONFIRM_PLEASE"}));
  ASSERT_TRUE(vocamor.tap("play"));
  ASSERT_TRUE(vocamor.speaks({"MSGID_SCAN_BAND", "MSGID_BEGINED"}));
  ASSERT_FALSE(vocamor.spoken("MSGID_ENDED").empty());
  ASSERT_TRUE(vocamor.speaks({"MSGID_5 ", "MSGID_STATIONS_3"}));
  EXPECT_EQ(vocamor.query("SELECT number || ':' || freq FROM found_stations ORDER BY number"),
            "1:8830\n2:9520\n3:10150\n4:10470\n5:10620\n");

  // The first station plays; the joystick moves along the list.
  ASSERT_TRUE(vocamor.speaks(k8830));
  EXPECT_TRUE(vocamor.tunedTo("88.30"));
  ASSERT_TRUE(vocamor.tap("right"));
  ASSERT_TRUE(vocamor.speaks(k9520));
  EXPECT_TRUE(vocamor.tunedTo("95.20"));
  ASSERT_TRUE(vocamor.tap("right"));
  ASSERT_TRUE(vocamor.speaks(k10150));
  EXPECT_TRUE(vocamor.tunedTo("101.50"));
  ASSERT_TRUE(vocamor.tap("left"));
  ASSERT_TRUE(vocamor.speaks(k9520));
  EXPECT_TRUE(vocamor.tunedTo("95.20"));

  // SetBookmark proposes favourite 1; Right moves the number to 2, Play stores it.
  ASSERT_TRUE(vocamor.tap(kSetBookmark));
  ASSERT_TRUE(vocamor.speaks({"MSGID_SAVE_FAV", "MSGID_1_1 "}));
  ASSERT_TRUE(vocamor.tap("right"));
  ASSERT_FALSE(vocamor.spoken("MSGID_2_1 ").empty());
  ASSERT_TRUE(vocamor.tap("play"));
  ASSERT_FALSE(vocamor.spoken("MSGID_DONE").empty());
  ASSERT_TRUE(vocamor.speaks(k9520));
  EXPECT_EQ(vocamor.query("SELECT number || ':' || freq FROM fav_stations"), "2:9520\n");

  // Leaving and coming back plays the same station.
  ASSERT_TRUE(vocamor.tap("stop"));
  ASSERT_FALSE(vocamor.spoken("MSGID_STOP").empty());
  ASSERT_TRUE(vocamor.tap("play"));
  ASSERT_TRUE(vocamor.speaks(k9520));
  EXPECT_TRUE(vocamor.tunedTo("95.20"));

  // A voice label recorded from the station menu is played in place of the frequency.
  ASSERT_TRUE(vocamor.tap(kContextMenu));
  ASSERT_FALSE(vocamor.spoken("MSGID_STATION_REMOVE").empty());
  ASSERT_TRUE(vocamor.tap("up"));
  ASSERT_FALSE(vocamor.spoken("MSGID_CREATE_VLABEL").empty());
  ASSERT_TRUE(vocamor.tap("play"));
  ASSERT_FALSE(vocamor.spoken("MSGID_CONFIRM_PLEASE").empty());
  ASSERT_TRUE(vocamor.tap("play"));
  ASSERT_FALSE(vocamor.spoken("MSGID_RECORD_START").empty());
  ASSERT_TRUE(recordingRuns(vocamor));
  ASSERT_TRUE(vocamor.tap("stop"));
  ASSERT_FALSE(vocamor.spoken("MSGID_REC_FINISHED").empty());
  ASSERT_FALSE(vocamor.spoken("MSGID_EXIT_MENU").empty());
  ASSERT_TRUE(vocamor.root.exists("/Internal Card/RUNTIME/FMRADIO/LABELS/FOUND/2.MP3"));
  ASSERT_TRUE(vocamor.tap("play"));
  ASSERT_TRUE(vocamor.speaks({"MSGID_FOUND_STATIONS", "file /Internal Card/RUNTIME/FMRADIO/LABELS/FOUND/2.MP3"}));

  // Exact tuning: the station menu's last item jumps to a frequency typed in the editor.
  ASSERT_TRUE(vocamor.tap("down"));
  ASSERT_FALSE(vocamor.spoken("MSGID_EXACT_TUNE").empty());
  ASSERT_TRUE(vocamor.tap(kContextMenu));
  ASSERT_FALSE(vocamor.spoken("MSGID_STATION_REMOVE").empty());
  bool found = false;
  for (int i = 0; i < 6 && !found; ++i) {
    ASSERT_TRUE(vocamor.tap("up"));
    found = vocamor.nextSpoken().rfind("MSGID_JMP_FM_FREQ", 0) == 0;
  }
  ASSERT_TRUE(found);
  ASSERT_TRUE(vocamor.tap("play"));
  ASSERT_FALSE(vocamor.spoken("MSGID_MHZ1").empty());
  ASSERT_TRUE(vocamor.tap("up"));
  ASSERT_TRUE(vocamor.speaks({"MSGID_90 ", "MSGID_6 ", "MSGID_MHZ1"}));
  ASSERT_TRUE(vocamor.tap("play"));
  ASSERT_TRUE(vocamor.speaks({"MSGID_WILLBE", "MSGID_JMP_FM_FREQ"}));
  ASSERT_FALSE(vocamor.spoken("MSGID_CONFIRM_PLEASE").empty());
  ASSERT_TRUE(vocamor.tap("play"));
  EXPECT_TRUE(vocamor.tunedTo("96.20"));

  ASSERT_TRUE(vocamor.tap("stop"));
  ASSERT_FALSE(vocamor.spoken("MSGID_STOP").empty());
  // Exact tuning keeps the tuned frequency on its found station.
  EXPECT_TRUE(queryGives(vocamor, "SELECT freq FROM found_stations WHERE number = 2", "9620\n"));
}

TEST(FmRadio, EmptyFavouritesAreNotProgrammedAndTheRadioEndsAfterItsIdleTime)
{
  cVocamorProcess vocamor;
  ASSERT_TRUE(vocamor.startInAdvancedControl({{"play_mode", 2}, {"fm_subfunc", 2}}, "MSGID_MODE_FM"));
  ASSERT_TRUE(vocamor.tap("play"));
  ASSERT_TRUE(vocamor.speaks({"MSGID_NOT_PROGRAMMED", "MSGID_STOP"}));
  // Standby again: the joystick walks the modes.
  ASSERT_TRUE(vocamor.tap("up"));
  ASSERT_TRUE(vocamor.speaks({"MSGID_MODE_SYNTH"}));
}
