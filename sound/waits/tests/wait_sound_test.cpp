// The looping wait sound: nested users, forced stops, the "aloud_packets" gate and a file
// that cannot be opened.
#include "sound/waits/cWaitSound.h"

#include "app/settings/cSettingsRuntime.h"
#include "platform/bass/tests/bass_test_support.h"
#include "platform/clock/clock.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// What start-up registers as the gate: the "aloud_packets" switch.
bool aloudPackets(void*)
{
  return cSettingsRuntime::getInstance(true)->getInt("aloud_packets", 1) != 0;
}

class WaitSoundTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The output driver is chosen before BASS_Init, so that the tests need no sound card.
    setenv("VOCAMOR_AUDIO", "null", 1);
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    // Both default files must exist before a test builds a sound, because the constructor opens
    // its file.
    makeSound("/Internal Card/bin/internet_packets2.mp3");
    makeSound("/Internal Card/bin/long_op_beep.mp3");
    g_waitSoundGate = &aloudPackets;
    g_waitSoundGateArg = nullptr;
  }
  void TearDown() override
  {
    // The gate is a process-wide pointer, so it is cleared to keep it from refusing starts in
    // later tests.
    g_waitSoundGate = nullptr;
    BASS_Free();
  }

  void makeSound(const char* devicePath)
  {
    bass_test::makeTone(m_root.hostPath(devicePath), 1, 44100, 1, "-c:a libmp3lame");
  }

  static DWORD state(const cWaitSound& sound) { return BASS_ChannelIsActive(sound.stream()); }

  cTempDeviceRoot m_root;
};

}  // namespace

TEST_F(WaitSoundTest, PlaysWhileAnyUserHasStartedIt)
{
  cWaitSound sound(1, false);
  ASSERT_NE(sound.stream(), 0u);
  // A stream that never played reports stopped, while one that stop() halted reports paused; the
  // checks below rely on the difference.
  EXPECT_EQ(state(sound), BASS_ACTIVE_STOPPED);
  EXPECT_EQ(sound.play(), 1);
  EXPECT_EQ(sound.play(), 1);
  EXPECT_EQ(state(sound), BASS_ACTIVE_PLAYING);
  sound.stop(false);
  EXPECT_EQ(sound.playCount(), 1);
  EXPECT_EQ(state(sound), BASS_ACTIVE_PLAYING);
  sound.stop(false);
  EXPECT_EQ(sound.playCount(), 0);
  EXPECT_EQ(state(sound), BASS_ACTIVE_PAUSED);
  sound.stop(false);  // more stops than starts count nothing
  EXPECT_EQ(sound.playCount(), 0);

  EXPECT_EQ(sound.play(), 1);
  EXPECT_EQ(sound.play(), 1);
  EXPECT_EQ(sound.play(), 1);
  // Three starts are outstanding here, so a plain stop would leave two users and a playing
  // channel.
  sound.stop(true);
  EXPECT_EQ(sound.playCount(), 0);
  EXPECT_EQ(state(sound), BASS_ACTIVE_PAUSED);
}

TEST_F(WaitSoundTest, TheGateHoldsBackOnlyThePacketsSound)
{
  cSettingsRuntime::getInstance(true)->setInt("aloud_packets", 0, false);
  // The constructor's own start goes through the gate too: the stream is opened, but the count
  // stays 0 and the channel never runs.
  cWaitSound packets(0, true);
  cWaitSound beep(1, true);
  // The file is the beep's, yet the start is still refused, because the kind decides about gating
  // and not the path.
  cWaitSound packetsByPath(0, false, "/Internal Card/bin/long_op_beep.mp3");
  EXPECT_EQ(packets.playCount(), 0);
  EXPECT_EQ(state(packets), BASS_ACTIVE_STOPPED);
  EXPECT_EQ(packetsByPath.play(), 0);
  EXPECT_EQ(beep.playCount(), 1);
  EXPECT_EQ(state(beep), BASS_ACTIVE_PLAYING);

  cSettingsRuntime::getInstance(true)->setInt("aloud_packets", 1, false);
  EXPECT_EQ(packets.play(), 1);
  EXPECT_EQ(state(packets), BASS_ACTIVE_PLAYING);

  g_waitSoundGate = nullptr;  // without a gate every start is allowed
  cSettingsRuntime::getInstance(true)->setInt("aloud_packets", 0, false);
  // The switch is 0 again, so this start succeeds purely because no gate is registered.
  EXPECT_EQ(packetsByPath.play(), 1);
}

TEST_F(WaitSoundTest, AFileThatCannotBeOpenedGivesASilentSound)
{
  struct sCase {
    int kind;
    const char* path;
  };
  // The first case names a file that SetUp does not make; the second has a kind without a default
  // file, so no stream is even requested.
  const sCase cases[] = {{1, "/Internal Card/bin/missing.mp3"}, {5, nullptr}};
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.kind);
    cWaitSound sound(c.kind, true, c.path);
    EXPECT_EQ(sound.stream(), 0u);
    // The result is 1 because no gate refused, although there is no stream and the count stays 0.
    EXPECT_EQ(sound.play(), 1);
    EXPECT_EQ(sound.playCount(), 0);
    sound.stop(false);
  }
}

TEST_F(WaitSoundTest, MadeWaitSoundsStartAtOnce)
{
  std::unique_ptr<cWaitSound> holder;
  MakeWaitSound(holder, "/Internal Card/bin/long_op_beep.mp3", false);
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->playCount(), 1);
  EXPECT_EQ(state(*holder), BASS_ACTIVE_PLAYING);
  DeleteWaitSound(holder);
  EXPECT_FALSE(holder);
  // Deleting through an empty holder must do nothing.
  DeleteWaitSound(holder);
}
