// The record-settings submenu's items: stepping, wrapping and refusing, what is stored and
// what is said, and their installation in the settings tree.
#include "radio/recorder/record_settings_menu.h"

#include "app/menus/settings_menu.h"
#include "radio/mp3rec/tests/recording_fixture.h"

using namespace recording_test;

namespace {

class RecordSettingsMenu : public cRecordingTest {
protected:
  RecordSettingsMenu() { known({"1_1", "4", "8", "9", "INTERNAL_MEMORY"}); }
};

}  // namespace

TEST_F(RecordSettingsMenu, TheMicrophoneLevelStepsWithinOneToNine)
{
  // A null step stands for Play, which says the clamped level but leaves the stored number alone:
  // 12 is said as 9 and stays 12. A step clamps first and then moves, so 12 down gives 8 and -3 up
  // gives 1. Level 0 is the automatic one. A step past either end is refused with a signal and
  // stores nothing, which is why -3 remains -3 there.
  struct Case {
    int stored;
    void (*step)(int, void*);
    int after;
    spoken_test::Ids said;
  } cases[] = {
      {12, nullptr, 12, {"9"}},
      {12, RecMicGainDown, 8, {"8"}},
      {-3, nullptr, -3, {"AUTO"}},
      {-3, RecMicGainUp, 1, {"1_1"}},
      {0, RecMicGainUp, 1, {"1_1"}},
      {5, RecMicGainDown, 4, {"4"}},
      {1, RecMicGainDown, 0, {"AUTO"}},
      {9, RecMicGainUp, 9, {"signal 4"}},
      {0, RecMicGainDown, 0, {"signal 4"}},
      {-3, RecMicGainDown, -3, {"signal 4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    settings().setInt("mic_gain", c.stored, false);
    // Drops what was said before the step, so that the list compared below holds this case's
    // speech alone.
    spoken();
    if (c.step != nullptr)
      c.step(0, nullptr);
    else
      EXPECT_TRUE(RecMicGainPlay(0, nullptr));
    // The default of 100 is none of the expected values, so a setting that went missing fails
    // instead of passing by chance.
    EXPECT_EQ(settings().getInt("mic_gain", 100), c.after);
    spoken_test::Ids said = spoken();
    // Whatever follows the signal's number is cut off, so the table can name the signal without
    // its other details.
    for (std::string& item : said)
      if (item.rfind("signal 4", 0) == 0) item = "signal 4";
    EXPECT_EQ(said, c.said);
  }
}

TEST_F(RecordSettingsMenu, QualitiesWrapRoundLowMiddleHigh)
{
  // Qualities are clamped to 0..2 and then wrap, unlike the microphone level, which stops at its
  // ends. Stored -4 counts as 0, so up gives 1; stored 9 counts as 2, so down gives 1. A step says
  // the new value without the item's title.
  struct Case {
    const char* key;
    int stored;
    void (*step)(int, void*);
    int after;
    const char* said;
  } cases[] = {
      {"voice_quality", 2, RecVoiceQualityUp, 0, "LOW"},   {"voice_quality", 0, RecVoiceQualityDown, 2, "HIGH"},
      {"voice_quality", -4, RecVoiceQualityUp, 1, "LID"},  {"voice_quality", 9, RecVoiceQualityDown, 1, "LID"},
      {"fm_quality", 1, RecFmQualityUp, 2, "HIGH"},        {"fm_quality", 0, RecFmQualityDown, 2, "HIGH"},
      {"fm_quality", 2, RecFmQualityUp, 0, "LOW"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.stored));
    settings().setInt(c.key, c.stored, false);
    spoken();
    c.step(0, nullptr);
    EXPECT_EQ(settings().getInt(c.key, 100), c.after);
    EXPECT_EQ(spoken(), (spoken_test::Ids{c.said}));
  }
  settings().setInt("voice_quality", 2, false);
  EXPECT_TRUE(RecVoiceQualityPlay(0, nullptr));
  // Play says the title first and then the value, where a step says the value alone.
  EXPECT_EQ(spoken(), (spoken_test::Ids{"RECORD_QUAL_VOICE", "HIGH"}));
  settings().setInt("fm_quality", 0, false);
  EXPECT_TRUE(RecFmQualityPlay(0, nullptr));
  EXPECT_EQ(spoken(), (spoken_test::Ids{"RECORD_QUAL_FM", "LOW"}));
}

TEST_F(RecordSettingsMenu, TheMediumStepsRoundInternalCardUsb)
{
  // The medium is clamped to 0..2 before it wraps: 7 counts as 2, so up comes round to 0, and -1
  // counts as 0, so down comes round to 2.
  struct Case {
    int stored;
    void (*step)(int, void*);
    int after;
    const char* said;
  } cases[] = {
      {0, RecMediaUp, 1, "CHOOSE_CARD_EXT"}, {1, RecMediaUp, 2, "MEDIA_USB"}, {2, RecMediaUp, 0, "INTERNAL_MEMORY"},
      {0, RecMediaDown, 2, "MEDIA_USB"},     {7, RecMediaUp, 0, "INTERNAL_MEMORY"}, {-1, RecMediaDown, 2, "MEDIA_USB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    settings().setInt("recmedia", c.stored, false);
    spoken();
    c.step(0, nullptr);
    EXPECT_EQ(settings().getInt("recmedia", 100), c.after);
    EXPECT_EQ(spoken(), (spoken_test::Ids{c.said}));
  }
  // Play stores the value as a fresh recording target reads it.
  settings().setInt("recmedia", 5, false);
  spoken();
  EXPECT_TRUE(RecMediaPlay(0, nullptr));
  // The clamped value is written back, 5 becoming 2. Play on the microphone level, by contrast,
  // leaves an out-of-range number in the settings.
  EXPECT_EQ(settings().getInt("recmedia", 100), 2);
  EXPECT_EQ(spoken(), (spoken_test::Ids{"MEDIA_USB"}));
}

TEST_F(RecordSettingsMenu, TheItemsGetTheirCallbacksInTheSettingsTree)
{
  record_settings_menu_install();
  const struct {
    const char* msgid;
    MenuStepFn up;
    MenuStepFn down;
    MenuPlayFn play;
  } items[] = {
      {"MSGID_RECORD_QUAL_VOICE", RecVoiceQualityUp, RecVoiceQualityDown, RecVoiceQualityPlay},
      {"MSGID_RECORD_QUAL_FM", RecFmQualityUp, RecFmQualityDown, RecFmQualityPlay},
      {"MSGID_MIC_RECORD_LEVEL", RecMicGainUp, RecMicGainDown, RecMicGainPlay},
      {"MSGID_RECORD_MEDIA", RecMediaUp, RecMediaDown, RecMediaPlay},
  };
  for (const auto& item : items) {
    MenuElement* element = settings_menu_item(item.msgid);
    // The test has to end here on a missing item, because the checks below read through the
    // pointer.
    ASSERT_NE(element, nullptr) << item.msgid;
    EXPECT_EQ(element->m_type, eMenuList);
    // Up and down have the same function type, so the compiler would accept them swapped;
    // comparing the pointers catches that.
    EXPECT_EQ(element->m_onUp, item.up) << item.msgid;
    EXPECT_EQ(element->m_onDown, item.down) << item.msgid;
    EXPECT_EQ(element->m_onPressPlayButton, item.play) << item.msgid;
  }
}
