// The steps of a held rewind: which key or hold asks for which direction, the jump growing along
// one hold, and a released hold starting over and telling whether it ended a preview.
#include "online/youtube/held_rewind.h"

#include "app/keyboard/kbd_codes.h"

#include <gtest/gtest.h>

namespace {

TEST(HeldRewind, KeyOrHoldGivesTheDirection)
{
  struct sCase {
    int key;
    int heldMs;
    cHeldRewind::eAsk ask;
  };
  const sCase cases[] = {
      {eScanJoystickLeft, 0, cHeldRewind::eAskBackward},   {eScanJoystickRight, 0, cHeldRewind::eAskForward},
      {eScanJoystickLeft, 500, cHeldRewind::eAskBackward}, {eScanJoystickRight, -500, cHeldRewind::eAskForward},
      {eScanNone, -300, cHeldRewind::eAskBackward},        {eScanNone, 300, cHeldRewind::eAskForward},
      {eScanNone, 0, cHeldRewind::eAskNone},               {eScanPlay, 0, cHeldRewind::eAskNone},
  };
  for (const sCase& c : cases) {
    cHeldRewind rewind;
    bool previewEnded = true;
    EXPECT_EQ(rewind.read(c.key, c.heldMs, previewEnded), c.ask) << "key " << c.key << " held " << c.heldMs;
    EXPECT_FALSE(previewEnded);
  }
}

TEST(HeldRewind, JumpsGrowAlongOneHoldAndStartOverOnRelease)
{
  cHeldRewind rewind;
  bool previewEnded = false;
  EXPECT_EQ(rewind.jumpMs(), 15000);
  rewind.landed();
  EXPECT_TRUE(rewind.previewing());
  EXPECT_EQ(rewind.jumpMs(), 30000);
  rewind.landed();
  EXPECT_EQ(rewind.jumpMs(), 30000);
  // Still held: the steps go on.
  EXPECT_EQ(rewind.read(eScanNone, 700, previewEnded), cHeldRewind::eAskForward);
  EXPECT_FALSE(previewEnded);
  EXPECT_EQ(rewind.jumpMs(), 30000);
  // Released while the preview runs: the caller must resume the stream the preview stopped.
  EXPECT_EQ(rewind.read(eScanNone, 0, previewEnded), cHeldRewind::eAskNone);
  EXPECT_TRUE(previewEnded);
  EXPECT_FALSE(rewind.previewing());
  EXPECT_EQ(rewind.jumpMs(), 15000);
  // A failed jump leaves no preview for a later release to end.
  rewind.landed();
  rewind.cancel();
  EXPECT_EQ(rewind.read(eScanJoystickLeft, 0, previewEnded), cHeldRewind::eAskBackward);
  EXPECT_FALSE(previewEnded);
  EXPECT_EQ(rewind.jumpMs(), 15000);
}

}  // namespace
