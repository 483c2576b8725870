// The master volume and the sound source as the codec sees them through the bridge.
#include "sound/volume/sound_volume.h"

#include "app/settings/cSettingsRuntime.h"
#include "sound/volume/tests/sound_bridge_double.h"
#include "sound/volume/volume_hooks.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// The two globals outlive a test, so SetUp resets them. The bridge double installs itself when
// constructed and uninstalls when destroyed, so each test sees only its own calls.
class SoundVolumeTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    g_master_volume = 0;
    g_sound_source = eSourceNormal;
  }
  cSettingsRuntime& settings() { return *cSettingsRuntime::getInstance(true); }

  cTempDeviceRoot m_root;
  cSoundBridgeDouble m_bridge;
};

}  // namespace

TEST_F(SoundVolumeTest, StartUpRestoresTheKeptVolumeOrFifteen)
{
  struct sCase {
    std::optional<int> soundVolume;
    std::optional<int> keepVolume;
    unsigned expected;
  };
  // Each case is stored volume, keep_volume, result. With keep_volume at 1 or more the stored
  // volume counts after clamping, so 40 gives 24 and -3 gives 0; with 0 or -1 it is ignored and 15
  // is used.
  const sCase cases[] = {
      {20, 0, 15}, {20, 1, 20}, {40, 1, 24}, {-3, 1, 0}, {7, 5, 7}, {7, -1, 15}, {std::nullopt, 1, 15}, {9, std::nullopt, 15},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.soundVolume.value_or(-99) << "/" << c.keepVolume.value_or(-99));
    settings().setString("sound_volume", c.soundVolume ? std::to_string(*c.soundVolume) : "");
    settings().setString("keep_volume", c.keepVolume ? std::to_string(*c.keepVolume) : "");
    m_bridge.calls.clear();
    RestoreSoundVolume();
    EXPECT_EQ(g_master_volume, c.expected);
    const std::string bytes = std::to_string(c.expected);
    // The bytes are expected even when nothing changed: the last three cases all end at 15.
    EXPECT_EQ(m_bridge.calls, (Calls{"volume " + bytes + " " + bytes, "update"}));
  }
}

TEST_F(SoundVolumeTest, SetSoundVolumeLimitsAndSendsOnlyChanges)
{
  struct sCase {
    unsigned volume;
    bool force;
    unsigned expected;
    Calls calls;
  };
  // The cases build on one another: 30 is limited to 24, the first 12 is a change, the second
  // sends nothing, and force sends the same 12 again.
  const sCase cases[] = {
      {30, false, 24, {"volume 24 24", "update"}},
      {12, false, 12, {"volume 12 12", "update"}},
      {12, false, 12, {}},
      {12, true, 12, {"volume 12 12", "update"}},
      {0, false, 0, {"volume 0 0", "update"}},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.volume << (c.force ? " forced" : ""));
    m_bridge.calls.clear();
    SetSoundVolume(c.volume, c.force);
    EXPECT_EQ(g_master_volume, c.expected);
    EXPECT_EQ(m_bridge.calls, c.calls);
  }
  m_bridge.calls.clear();
  ApplySoundVolume();
  // Applying repeats what the bridge already holds, so no new bytes go with the update.
  EXPECT_EQ(m_bridge.calls, (Calls{"update"}));
}

TEST_F(SoundVolumeTest, TheVolumeIsSavedWithoutAFlush)
{
  SetSoundVolume(17, false);
  SaveSoundVolume();
  // 17 differs from the fallback 15, so a lost save would show here.
  EXPECT_EQ(settings().getInt("sound_volume", 15), 17);
  std::string stored;
  // The running settings already answer 17, yet readParam finds the value only after flush().
  EXPECT_FALSE(settings().readParam("sound_volume", stored));
  ASSERT_TRUE(settings().flush());
  ASSERT_TRUE(settings().readParam("sound_volume", stored));
  EXPECT_EQ(stored, "17");
}

TEST_F(SoundVolumeTest, TheLineInIsPassedThroughAndResetInOrder)
{
  SoundSelectLineIn();
  // The order is part of the check: the line input is selected and the jack asked before
  // pass-through goes on.
  EXPECT_EQ(m_bridge.calls, (Calls{"update", "record 1", "line-in?", "pass-through on"}));
  EXPECT_EQ(g_sound_source, eSourceLineIn);

  m_bridge.calls.clear();
  // The reset returns the mode it ended, not the one it sets.
  EXPECT_EQ(SoundSourceReset(), eSourceLineIn);
  EXPECT_EQ(g_sound_source, eSourceNormal);
  EXPECT_EQ(m_bridge.calls, (Calls{"pass-through off"}));

  m_bridge.calls.clear();
  SoundSelectSource(eSourceLineIn);
  EXPECT_EQ(m_bridge.calls, (Calls{"update", "record 1", "line-in?", "pass-through on"}));
  EXPECT_EQ(g_sound_source, eSourceLineIn);

  m_bridge.calls.clear();
  SoundSelectSource(eSourceNormal);
  EXPECT_EQ(m_bridge.calls, (Calls{"pass-through off"}));
  EXPECT_EQ(g_sound_source, eSourceNormal);
}

TEST_F(SoundVolumeTest, AnUnknownSourceSwitchesPassThroughOffAndKeepsTheMode)
{
  cLogCapture log;
  // Starts from line-in because a kept mode could not be told from a reset to eSourceNormal
  // otherwise.
  SoundSelectLineIn();
  m_bridge.calls.clear();
  // 3 is neither source mode, so only the switching off before the mode check reaches the bridge.
  SoundSelectSource(3);
  EXPECT_EQ(m_bridge.calls, (Calls{"pass-through off"}));
  EXPECT_EQ(g_sound_source, eSourceLineIn);
  EXPECT_TRUE(log.contains("SDLOG_ASSERT failed"));
  EXPECT_TRUE(log.contains("SoundSelectSource: unknown value enMaxMode: 3"));
}

TEST_F(SoundVolumeTest, TheKeyPathReachesTheVolumeThroughItsHooks)
{
  KeyboardHooks hooks;
  sound_fill_keyboard_hooks(hooks);
  // The hooks are tested before they are called; requestKeyClick is checked for presence only.
  ASSERT_TRUE(hooks.currentVolume && hooks.setVolume && hooks.applyEqualiser && hooks.requestKeyClick);
  hooks.setVolume(30);
  // The hook hands 30 on unchanged; the limit comes from SetSoundVolume.
  EXPECT_EQ(hooks.currentVolume(), 24u);
  EXPECT_EQ(m_bridge.calls, (Calls{"volume 24 24", "update"}));
  m_bridge.calls.clear();
  hooks.applyEqualiser();
  // This test stores no preset, and the codec sees the equaliser switched off, as for preset 0.
  EXPECT_EQ(m_bridge.calls, (Calls{"eq off"}));
}
