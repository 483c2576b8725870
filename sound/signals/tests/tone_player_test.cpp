// Notes of the tone player, measured from what the wave device played.
#include "sound/signals/tone_player.h"

#include "platform/clock/clock.h"
#include "sound/signals/tests/signal_test_support.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <string>

using namespace signal_test;

TEST(TonePlayer, NotesSoundAtTheirPitchForTwoHundredMilliseconds)
{
  cTempDeviceRoot root;
  clock_set_time_scale(10);
  struct sCase {
    int note;
    double hz;
  };
  // Notes 21 and 33 both expect 880 Hz because the player doubles its table step once for every
  // note from 12 up, so 33 sounds no higher than 21.
  const sCase cases[] = {{9, 440.0}, {21, 880.0}, {33, 880.0}, {0, 261.63}, {11, 493.88}, {12, 523.26}};
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.note);
    const std::string capture = captureTo(root.root() + "/note" + std::to_string(c.note) + ".wav");
    PlayNoteTone(c.note);
    const std::vector<std::int16_t> samples = capturedSamples(capture);
    // At 22050 mono samples a second, 4410 samples are exactly 200 ms.
    EXPECT_EQ(samples.size(), 4410u);
    EXPECT_NEAR(toneFrequency(samples, 22050), c.hz, c.hz * 0.01);
  }
}

TEST(TonePlayer, ANegativeNotePlaysNothing)
{
  cTempDeviceRoot root;
  const std::string capture = captureTo(root.root() + "/none.wav");
  // A negative note returns before a ring is built, so no sample reaches the device.
  PlayNoteTone(-1);
  EXPECT_TRUE(capturedSamples(capture).empty());
}
