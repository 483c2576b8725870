// The spoken hold-to-jump: the steps announced while a joystick key is held, the ends of the
// recording, and the target stored when the key is let go.
#include "sound/messages/time_jump.h"
#include "sound/messages/tests/spoken_fixture.h"

#include "app/keyboard/kbd.h"
#include "testsupport/cScriptedKeys.h"
#include "testsupport/cTranscriptReader.h"

#include <future>

using namespace spoken_test;

namespace {

class cTimeJumpTest : public cSpokenTest {
protected:
  // A fixture object is built for each test, so kbd_init() runs before each test body.
  cTimeJumpTest() { kbd_init(); }
};

// No key is held, so the loop ends after its first step of 10 s. With a length of 3600000 the
// forward limit is 3540000, and 3530000 + 10000 reaches it, which counts as the end. A length of
// 60000 gives a limit of 0, so that jump lands at 0 although it started at 20000.
TEST_F(cTimeJumpTest, WithoutAHeldKeyOneStepIsTaken)
{
  const struct {
    const char* name;
    int64_t position;
    int64_t length;
    bool backward;
    bool announceEnds;
    Ids spoken;
    int64_t target;
  } cases[] = {
      {"back from 5 s", 5000, 3600000, true, true, {"BOOK_START"}, 0},
      {"back from 5 s, click", 5000, 3600000, true, false, {"signal 1"}, 0},
      {"back from 65 s", 65000, 3600000, true, true, {"MINUS", "10", "SEC_3"}, 55000},
      {"forward from 0", 0, 3600000, false, true, {"10", "SEC_3"}, 10000},
      {"forward near the end", 3530000, 3600000, false, true, {"BOOK_END"}, 3540000},
      {"forward in a minute-long recording", 20000, 60000, false, true, {"BOOK_END"}, 0},
  };
  for (const auto& c : cases) known(c.spoken);
  for (const auto& c : cases) {
    int64_t position = c.position;
    AloudTimeJump(position, c.length, c.backward, c.announceEnds);
    EXPECT_EQ(position, c.target) << c.name;
    EXPECT_EQ(spoken(), c.spoken) << c.name;
  }
}

TEST_F(cTimeJumpTest, HoldingJoystickRightGrowsTheJumpUntilReleased)
{
  clock_set_time_scale(1);
  known({"10", "20", "30", "1_2", "SEC_3", "MIN_1"});
  cScriptedKeys keys;
  // The key must be down before the jump starts, or the check after the first step would end it.
  keys.press(KBD_BIT_JOYSTICK_RIGHT);
  ASSERT_EQ(kbd_held_key(), eScanJoystickRight);
  // AloudTimeJump returns only after the release, so it runs on its own thread while this one
  // watches the transcript.
  auto jump = std::async(std::launch::async, [] {
    int64_t position = 0;
    AloudTimeJump(position, 3600000, false, true);
    return position;
  });
  cTranscriptReader transcript(m_transcript);
  // The fourth step is the first to speak minutes.
  ASSERT_TRUE(transcript.waitForLine("MSGID_MIN_1"));
  keys.release();
  ASSERT_EQ(jump.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  // Distances count from the start and do not add up: the fourth step is 60 s in itself.
  EXPECT_EQ(jump.get(), 60000);
  EXPECT_EQ(spoken(), (Ids{"10", "SEC_3", "20", "SEC_3", "30", "SEC_3", "1_2", "MIN_1"}));
}

}  // namespace
