// The settings menu's list parameters: steps with their ranges, ends and the values brought
// back into range, and how values are spoken.
#include "app/menus/settings_params.h"
#include "app/menus/tests/menu_fixture.h"
#include "app/settings/cSettingsRuntime.h"
#include "sound/signals/signals.h"

#include <algorithm>

using namespace menu_test;

namespace {

class cSettingsParamsTest : public cMenuTest {
protected:
  cSettingsRuntime& settings() { return *cSettingsRuntime::getInstance(true); }

  // Compares whole entries, so only an entry that is exactly this text counts.
  static bool hasErrorSignal(const Ids& spoken)
  {
    return std::find(spoken.begin(), spoken.end(), "signal 4") != spoken.end();
  }
};

// Each row gives a stored value, a step direction, the value expected afterwards and whether the
// error signal is heard. Several rows start outside the range: rate_aloud 16 counts as 15, so a
// step down gives 14, and pitch_synth -5 counts as -4, so a step up gives -3. For
// rewind_on_resume, 7 counts as 5, giving 10 upwards and 0 downwards. Ends differ by parameter:
// long_oper_method wraps from 2 to 0, rel_narr_vol stays at 6 with the signal, and rate_aloud
// stays at 15 without it.
TEST_F(cSettingsParamsTest, StepsKeepToTheirRanges)
{
  const struct {
    eSettingParam param;
    const char* key;
    int stored;
    int direction;
    int expected;
    bool signal;
  } cases[] = {
      {eParamSleepAfter, "sleep_after", 45, 1, 60, false},
      {eParamSleepAfter, "sleep_after", 45, -1, 30, false},
      {eParamSleepAfter, "sleep_after", 7200, -1, 3600, false},
      {eParamSleepAfter, "sleep_after", 7200, 1, 3600, true},
      {eParamSleepAfter, "sleep_after", 15, -1, 15, true},
      {eParamRateAloud, "rate_aloud", 15, 1, 15, false},
      {eParamRateAloud, "rate_aloud", 16, -1, 14, false},
      {eParamRateSynth, "rate_synth", 0, -1, 0, false},
      {eParamRelNarrVol, "rel_narr_vol", 6, 1, 6, true},
      {eParamRelNarrVol, "rel_narr_vol", -7, 1, -5, false},
      {eParamRelSynthVol, "rel_synth_vol", -6, -1, -6, true},
      {eParamPitch, "pitch_synth", 11, -1, 9, false},
      {eParamPitch, "pitch_synth", -5, 1, -3, false},
      {eParamPitch, "pitch_synth", 10, 1, 10, false},
      {eParamRewindOnResume, "rewind_on_resume", 7, 1, 10, false},
      {eParamRewindOnResume, "rewind_on_resume", 7, -1, 0, false},
      {eParamRewindOnResume, "rewind_on_resume", 15, 1, 15, true},
      {eParamRewindOnResume, "rewind_on_resume", 20, -1, 10, false},
      {eParamRewindOnResume, "rewind_on_resume", -1, 1, 5, false},
      {eParamLongOperMethod, "long_oper_method", 2, 1, 0, false},
      {eParamLongOperMethod, "long_oper_method", 0, -1, 2, false},
      {eParamAloudScheme, "aloud_scheme", -1, 1, 1, false},
      {eParamAloudScheme, "aloud_scheme", 4, -1, 2, false},
      {eParamAloudScheme, "aloud_scheme", 3, 1, 3, true},
      {eParamNarratorSelect, "narrator_select", 1, 1, 1, true},
      {eParamNarratorSelect, "narrator_select", 2, -1, 0, false},
      {eParamKbClicks, "kb_clicks", 1, -1, 0, false},
      {eParamFastRewind, "hide_loud_rewind", 0, 1, 1, false},
  };
  for (const auto& c : cases) {
    const std::string name = std::string(c.key) + " " + std::to_string(c.stored) +
                             (c.direction > 0 ? " up" : " down");
    settings().setInt(c.key, c.stored, false);
    // Clears earlier speech, so that a signal from the previous row is not counted for this one.
    spoken();
    settings_param_step(c.param, 0, c.direction);
    // The fallback -100 is no row's expected value, so a missing key cannot pass.
    EXPECT_EQ(settings().getInt(c.key, -100), c.expected) << name;
    EXPECT_EQ(hasErrorSignal(spoken()), c.signal) << name;
  }
  // The scheme and narrator rows leave their last values in state that outlives this test; both
  // are set to 0 for the tests that follow.
  g_aloud_scheme = 0;
  phrase_set_narrator_select(0);
}

// A step must change the variable that the running program reads as well as the stored setting;
// sleep_after, for example, goes from 300 to 900 in both.
TEST_F(cSettingsParamsTest, StepsUpdateTheProgramWideCopies)
{
  settings().setInt("kb_clicks", 0, false);
  settings_param_step(eParamKbClicks, 0, 1);
  EXPECT_EQ(g_key_clicks_on.load(), 1);
  settings().setInt("sleep_after", 300, false);
  settings_param_step(eParamSleepAfter, 0, 1);
  EXPECT_EQ(g_auto_sleep_time, 900);
  settings().setInt("control_mode", 0, false);
  // Starts away from 0, so the 0 expected below shows that switching to simplified control resets
  // the play mode.
  settings().setInt("play_mode", 3, false);
  settings_param_step(eParamControlMode, 0, 1);
  EXPECT_EQ(g_simplified_control, 1);
  EXPECT_EQ(settings().getInt("play_mode", -1), 0);
  settings_param_step(eParamControlMode, 0, -1);
  EXPECT_EQ(g_simplified_control, 0);
  EXPECT_EQ(settings().getInt("control_mode", -1), 0);
}

// One parameter serves two settings, and the context picks which. Both start at 4 and are stepped
// in opposite directions, giving 5 and 3; if both steps reached the same setting, it would end at
// 4 again.
TEST_F(cSettingsParamsTest, ThePlaybackRateItemsShareCallbacksByContext)
{
  settings().setInt("rate_books", 4, false);
  settings().setInt("rate_mp3", 4, false);
  settings_param_step(eParamPlayRate, SETTINGS_CTX_RATE_MP3, 1);
  settings_param_step(eParamPlayRate, 0, -1);
  EXPECT_EQ(settings().getInt("rate_mp3", -1), 5);
  EXPECT_EQ(settings().getInt("rate_books", -1), 3);
}

// Percentages are spoken as tens and units, so 84 becomes "80" and "4". Sleep times use minutes or
// seconds according to size: 60 is one minute, 30 stays in seconds.
TEST_F(cSettingsParamsTest, ValuesAreSpokenInTheirUnits)
{
  known({"50", "9", "80", "4", "15", "30", "1_2", "MIN_1", "SEC_3", "OFF"});
  const struct {
    eSettingParam param;
    const char* key;
    int stored;
    Ids startsWith;
  } cases[] = {
      {eParamPlayRate, "rate_books", 1, {"50", "9"}},  // 0.595 truncated to 59 per cent
      {eParamPlayRate, "rate_books", 3, {"80", "4"}},  // 0.841 truncated to 84 per cent
      {eParamSleepAfter, "sleep_after", 60, {"1_2", "MIN_1"}},
      {eParamSleepAfter, "sleep_after", 30, {"30", "SEC_3"}},
      {eParamSleepAfter, "sleep_after", 5, {"15", "SEC_3"}},  // spoken clamped into the range
      {eParamRewindOnResume, "rewind_on_resume", 0, {"OFF"}},
  };
  for (const auto& c : cases) {
    settings().setInt(c.key, c.stored, false);
    spoken();
    EXPECT_TRUE(settings_param_say(c.param, 0));
    const Ids heard = spoken();
    // Must stop the test when too little was spoken, because the iterator range below would
    // otherwise run past the end.
    ASSERT_GE(heard.size(), c.startsWith.size()) << c.key << " " << c.stored;
    // Only the beginning is compared; anything spoken after the value is left open.
    EXPECT_EQ(Ids(heard.begin(), heard.begin() + c.startsWith.size()), c.startsWith)
        << c.key << " " << c.stored;
  }
}

}  // namespace
