// The radio's menus: the frequency editor's steps and keys, the station menu's items by list
// and voice label, the jumps by position and by frequency, the sensitivity, the removal of all
// favourites, and the internet radio's items with and without the internet radio.
#include "app/menus/menu_timer.h"
#include "app/menus/settings_menu.h"
#include "radio/fm/fm_voice_label.h"
#include "radio/fmmenu/fm_menus.h"
#include "radio/fmmenu/freq_editor.h"
#include "radio/fmplayer/inet_radio_link.h"
#include "radio/fmplayer/tests/fm_fixture.h"

using namespace fm_test;

namespace {

class FmMenus : public cFmTest {
protected:
  // Collects the select messages of a null-terminated child array in menu order, so one comparison
  // checks both which items are offered and their order. A null array gives an empty list.
  static std::vector<std::string> items(MenuElement** children)
  {
    std::vector<std::string> out;
    for (; children != nullptr && *children != nullptr; ++children) out.push_back((*children)->m_msg_on_select);
    return out;
  }
};

// Each row is one independent step on a copy of its start value. Hundredths move by 5 and never
// carry into the megahertz: 107.95 up gives 107.00, and 64.00 down gives 64.95. Megahertz steps
// keep the hundredths (101.55 down is 100.55) except on reaching either end by wrapping or
// arriving at 108, where they are dropped.
TEST(FreqEditorStep, PartsWrapAsTheEditorDefines)
{
  const struct {
    int value;
    int part;
    int direction;
    int expected;
    bool accepted;
  } cases[] = {
      {10800, eFreqEditHundredths, 1, 10800, false},  // no hundredths above 108.00
      {10800, eFreqEditHundredths, -1, 10800, false},
      {10795, eFreqEditHundredths, 1, 10700, true},  // the hundredths wrap inside 107 MHz
      {10195, eFreqEditHundredths, 1, 10100, true},
      {6400, eFreqEditHundredths, -1, 6495, true},
      {10150, eFreqEditHundredths, 1, 10155, true},
      {10800, eFreqEditMhz, 1, 6400, true},  // round the band, hundredths lost
      {6450, eFreqEditMhz, -1, 10800, true},
      {10750, eFreqEditMhz, 1, 10800, true},  // 108 MHz takes no hundredths
      {10155, eFreqEditMhz, -1, 10055, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " part " << c.part << " dir " << c.direction);
    int value = c.value;
    // The return value and the stored value are checked separately, because a refused step must
    // also leave the value as it was.
    EXPECT_EQ(freq_editor_step(value, c.direction, c.part), c.accepted);
    EXPECT_EQ(value, c.expected);
  }
}

// Traces 101.50 through the keys: Right selects the hundredths, Up gives 101.55, Left returns to
// the megahertz and Down gives 100.55, which Play stores as 10055. Waiting for the speech after
// each key shows that the editor has handled it before the next one is sent.
TEST_F(FmMenus, TheEditorStepsByKeysAndStoresOnPlay)
{
  int frequency = 10150;
  cRunner<bool> editor(m_keys, [&] { return freq_editor(&frequency); });
  ASSERT_TRUE(heard("MHZ1"));
  key(kRight);
  ASSERT_TRUE(heard("HUNDREDTHS2"));
  key(kUp);
  ASSERT_TRUE(heard("HUNDREDTHS2"));
  key(kLeft);
  ASSERT_TRUE(heard("MHZ1"));
  key(kDown);
  ASSERT_TRUE(heard("MHZ1"));
  // Forward has no meaning in the editor, so it must give only the error signal; the stored result
  // below shows that it changed nothing.
  key(kForward);
  ASSERT_TRUE(heardSignal(4));
  key(kPlay);
  ASSERT_TRUE(editor.returned());
  EXPECT_TRUE(editor.result());
  EXPECT_EQ(frequency, 10055);

  // Stop cancels; a value from outside the band starts at its edge.
  frequency = 11000;
  cRunner<bool> cancelled(m_keys, [&] { return freq_editor(&frequency); });
  ASSERT_TRUE(heard("MHZ1"));
  key(kUp);
  ASSERT_TRUE(heard("MHZ2"));  // 108 round to 64 megahertz
  key(kStop);
  ASSERT_TRUE(heard("CANCELLED_1"));
  ASSERT_TRUE(cancelled.returned());
  EXPECT_FALSE(cancelled.result());
  // The limiting to the band and the step worked on the editor's own value, so a cancelled run
  // leaves even an out-of-band 11000 with the caller.
  EXPECT_EQ(frequency, 11000);
}

TEST_F(FmMenus, TheEditorEndsSilentlyWhenTheMenuTimerRunsOut)
{
  int frequency = 9000;
  g_menu_timer_reload = 3;
  cRunner<bool> editor(m_keys, [&] { return freq_editor(&frequency); });
  // Ticks sent before the editor has armed the timer would not count towards its time-out, so the
  // test waits for the log line that reports the setting.
  ASSERT_TRUE(scripted_wait_until([this] { return m_log.contains("g_menu_timer set to STD_NAVIGATION_TIMEOUT=3"); }));
  // Four ticks run past the reload value of 3; the editor must then end as a cancel, with 9000
  // untouched.
  m_keys.ticks(4);
  ASSERT_TRUE(editor.returned());
  EXPECT_FALSE(editor.result());
  EXPECT_EQ(frequency, 9000);
}

// The existence of the label file for the mode and station 3 decides between the change and delete
// items and the single create item. The mode alone decides whether the frequency jump is added.
TEST_F(FmMenus, TheStationMenuOffersLabelItemsByTheLabelAndTheFrequencyJumpInExactTuning)
{
  player()._number = 3;
  std::string path;
  const struct {
    int mode;
    bool label;
    std::vector<std::string> items;
  } cases[] = {
      {eFmExactTuning, true,
       {"MSGID_STATION_REMOVE", "MSGID_CHANGE_VLABEL", "MSGID_DEL_VLABEL", "MSGID_EQ_SETTINGS", "MSGID_JMP_FM_NUM",
        "MSGID_JMP_FM_FREQ"}},
      {eFmFoundStations, true,
       {"MSGID_STATION_REMOVE", "MSGID_CHANGE_VLABEL", "MSGID_DEL_VLABEL", "MSGID_EQ_SETTINGS", "MSGID_JMP_FM_NUM"}},
      {eFmExactTuning, false,
       {"MSGID_STATION_REMOVE", "MSGID_CREATE_VLABEL", "MSGID_EQ_SETTINGS", "MSGID_JMP_FM_NUM", "MSGID_JMP_FM_FREQ"}},
      {eFmFavourites, false, {"MSGID_STATION_REMOVE", "MSGID_CREATE_VLABEL", "MSGID_EQ_SETTINGS", "MSGID_JMP_FM_NUM"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " label " << c.label);
    player()._mode = c.mode;
    FmVoiceLabelPath(path, c.mode, 3);
    // The rows share one storage root, so a row without a label has to remove the file: the third
    // row uses the same mode and number as the first, which wrote one.
    if (c.label) m_root.writeFile(path, "label");
    else m_root.remove(path);
    EXPECT_EQ(items(fmContextMenuItems(player())), c.items);
  }
}

// The number typed is a position in the list, not the stored station number: with favourites 3, 7
// and 9, typing 2 selects number 7 on 95.20. Play enters a digit, Stop ends the input, and the
// jump happens only after the confirmation.
TEST_F(FmMenus, JumpToNumberCountsPositionsInTheList)
{
  stations("fav_stations", {{3, 9000}, {7, 9520}, {9, 10150}});
  player()._mode = eFmFavourites;
  player()._number = 3;
  player()._freq = 9000;
  // k = 2 is favourite 7; the digit grid starts on 1 and Right moves to 2.
  cRunner<bool> jump(m_keys, [] { return cbOnPressPlayButtonJumpToNumber(0, &player()); });
  ASSERT_TRUE(heard("DIGITS"));
  key(kRight);
  key(kPlay);
  key(kStop);
  ASSERT_TRUE(heard("JMP_FM_NUM"));
  ASSERT_TRUE(heard("CONFIRM_PLEASE"));
  key(kPlay);
  ASSERT_TRUE(jump.returned());
  EXPECT_FALSE(jump.result());
  EXPECT_EQ(player()._number, 7);
  EXPECT_EQ(player()._freq, 9520);

  const struct {
    std::vector<uint16_t> digits;
    const char* said;
  } refusals[] = {{{}, "EMPTY_INPUT"}, {{kDown, kRight, kPlay}, "NONUMBER_REPEATINPUT"}};  // nothing; 5
  // With Stop alone nothing was entered. Down and Right move the grid from 1 to 5, which is beyond
  // the three positions in the list. Both refusals come before the confirmation and return false.
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.said);
    cRunner<bool> refused(m_keys, [] { return cbOnPressPlayButtonJumpToNumber(0, &player()); });
    ASSERT_TRUE(heard("DIGITS"));
    for (const uint16_t k : c.digits) key(k);
    key(kStop);
    ASSERT_TRUE(heard(c.said));
    ASSERT_TRUE(refused.returned());
    EXPECT_FALSE(refused.result());
  }
  stations("fav_stations", {});
  // Discards what was spoken so far, so that the next comparison sees only the reply to the empty
  // list. That reply needs no keys, hence the direct call without a runner.
  spoken();
  EXPECT_FALSE(cbOnPressPlayButtonJumpToNumber(0, &player()));
  EXPECT_EQ(spoken(), Ids{"NO_STATIONS"});
}

// The cancelled run comes first and must leave 101.50, so the confirmed run starts from the same
// frequency and one megahertz step up gives 102.50. Cancelling returns true and keeps the menu
// open, confirming returns false. The station number stays 2 in both cases, since only the
// frequency is jumped to.
TEST_F(FmMenus, JumpToFrequencySetsTheConfirmedFrequencyOnly)
{
  player()._mode = eFmExactTuning;
  player()._number = 2;
  player()._freq = 10150;
  const struct {
    uint16_t answer;
    bool keepOpen;
    int freq;
  } cases[] = {{kStop, true, 10150}, {kPlay, false, 10250}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.freq);
    cRunner<bool> jump(m_keys, [] { return cbOnPressPlayButtonJumpToFrequency(0, &player()); });
    ASSERT_TRUE(heard("MHZ1"));
    key(kUp);
    ASSERT_TRUE(heard("MHZ2"));  // 102 megahertz
    key(kPlay);
    ASSERT_TRUE(heard("JMP_FM_FREQ"));
    ASSERT_TRUE(heard("CONFIRM_PLEASE"));
    key(c.answer);
    ASSERT_TRUE(jump.returned());
    EXPECT_EQ(jump.result(), c.keepOpen);
    EXPECT_EQ(player()._freq, c.freq);
    EXPECT_EQ(player()._number, 2);
  }
}

// A stored value is limited to 0..2 before the step is applied: 5 counts as 2 and steps down to 1,
// -3 counts as 0 and steps up to 1. A step at either end stores the same value and still speaks
// it.
TEST_F(FmMenus, SensitivityStepsStayInsideLowToHigh)
{
  const struct {
    int stored;
    bool up;
    int expected;
    const char* said;
  } cases[] = {
      {2, true, 2, "HIGH_F"},   {1, true, 2, "HIGH_F"},   {0, false, 0, "LOW_F"},
      {5, false, 1, "MIDDLE_F"}, {-3, true, 1, "MIDDLE_F"}, {2, false, 1, "MIDDLE_F"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stored << (c.up ? " up" : " down"));
    settings().setInt("antenna_s", c.stored, true);
    spoken();
    if (c.up) cbOnStepUpSensitivity(0, nullptr);
    else cbOnStepDownSensitivity(0, nullptr);
    // The default of -1 matches no expected value, so a missing setting fails the check.
    EXPECT_EQ(settings().getInt("antenna_s", -1), c.expected);
    EXPECT_EQ(spoken(), Ids{c.said});
  }
  // Speaking the setting limits it the same way, so a stored 7 is spoken as high.
  settings().setInt("antenna_s", 7, true);
  spoken();
  EXPECT_TRUE(cbOnPressPlayButtonSaySensitivity(0, nullptr));
  EXPECT_EQ(spoken(), Ids{"HIGH_F"});
}

// Stop is answered first because it must leave both rows for the confirmed run to delete. The
// callback returns true either way, so the menu stays open after the deletion too.
TEST_F(FmMenus, DeletingAllFavouritesEmptiesTheListAndTheirLabels)
{
  stations("fav_stations", {{1, 9000}, {4, 9520}});
  m_root.writeFile("/Internal Card/RUNTIME/FMRADIO/LABELS/FAV/4.MP3", "label");
  const struct {
    uint16_t answer;
    size_t rows;
  } cases[] = {{kStop, 2}, {kPlay, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    cRunner<bool> remove(m_keys, [] { return cbOnPressPlayButtonDeleteAllFavorites(0, nullptr); });
    ASSERT_TRUE(heard("CONFIRM_PLEASE"));
    key(c.answer);
    ASSERT_TRUE(remove.returned());
    EXPECT_TRUE(remove.result());
    EXPECT_EQ(rows("fav_stations").size(), c.rows);
  }
  EXPECT_TRUE(heard("DONE"));
  // The whole label folder goes, not just the file of station 4; a label left behind would attach
  // itself to a later favourite with the same number.
  EXPECT_FALSE(m_root.exists("/Internal Card/RUNTIME/FMRADIO/LABELS/FAV"));
}

TEST_F(FmMenus, TheSettingsItemsGetTheirCallbacks)
{
  fmInstallSettingsMenu();
  // Comparing the function addresses shows that each item is wired to its own callback without
  // running a scan or a deletion.
  EXPECT_EQ(settings_menu_item("MSGID_SCAN_BAND")->m_onPressPlayButton, &cbOnPressPlayButtonScanBand);
  const MenuElement* sensitivity = settings_menu_item("MSGID_SENSETIVITY");
  EXPECT_EQ(sensitivity->m_onUp, &cbOnStepUpSensitivity);
  EXPECT_EQ(sensitivity->m_onDown, &cbOnStepDownSensitivity);
  EXPECT_EQ(sensitivity->m_onPressPlayButton, &cbOnPressPlayButtonSaySensitivity);
  EXPECT_EQ(settings_menu_item("MSGID_DELETE_ALL_FAV")->m_onPressPlayButton, &cbOnPressPlayButtonDeleteAllFavorites);
}

TEST_F(FmMenus, InternetRadioItemsReachTheLinkAndRefuseWithoutIt)
{
  // The link is shared by the whole program, so the previous one is kept and put back at the end.
  // The checks in between are expectations that do not abort the test, so a failing one still
  // reaches the restore.
  const sInetRadioLink saved = inet_radio_link().install({});
  spoken();
  EXPECT_TRUE(cbOnPressPlayButtonSayQuality(0, nullptr));
  EXPECT_TRUE(cbOnPressPlayButtonRemoveInetStation(0, nullptr));
  EXPECT_EQ(spoken(), (Ids{"signal 4", "signal 4"}));

  // A station with streams of low and high quality only, playing the low one.
  struct sStation {
    std::mutex lock;
    int quality = 0;
    std::vector<int> said;
    bool removed = false;
  };
  // Static, so that the lambdas below can reach it without a capture.
  static sStation station;
  sInetRadioLink link;
  link.quality = [] {
    std::lock_guard<std::mutex> guard(station.lock);
    return station.quality;
  };
  link.sayQuality = [](int quality) {
    std::lock_guard<std::mutex> guard(station.lock);
    station.said.push_back(quality);
  };
  link.selectQuality = [](int quality) {
    std::lock_guard<std::mutex> guard(station.lock);
    // Refusing the middle quality makes a step skip it: from 0 upwards, 1 is tried and refused,
    // then 2 is taken.
    if (quality == 1) return false;
    station.quality = quality;
    return true;
  };
  link.removeStation = [] { return true; };
  inet_radio_link().install(link);
  cbOnStepUpQuality(0, nullptr);
  cbOnStepUpQuality(0, nullptr);
  cbOnStepDownQuality(0, nullptr);
  EXPECT_TRUE(cbOnPressPlayButtonSayQuality(0, nullptr));
  EXPECT_FALSE(cbOnPressPlayButtonRemoveInetStation(0, nullptr)) << "a removal closes the menu";
  {
    std::lock_guard<std::mutex> guard(station.lock);
    // Up goes from 0 to 2, the second Up finds nothing above 2 and repeats it, Down skips 1 and
    // lands on 0, and Play speaks 0 again.
    EXPECT_EQ(station.said, (std::vector<int>{2, 2, 0, 0}));
  }
  EXPECT_EQ(items(inetRadioContextMenu()->m_children),
            (std::vector<std::string>{"MSGID_STREAM_QUAL", "MSGID_STATION_REMOVE"}));
  inet_radio_link().install(saved);
}

}  // namespace
