// The loud rewind: a start key jumps at once, each new wall-clock second of holding jumps by the
// next step of the table, and releasing or the opposite key ends it.
#include "books/base/loud_rewind.h"
#include "books/base/tests/book_fixture.h"

#include "sound/player/rewind_steps.h"

namespace {

using LoudRewind = cBookTest;

// The jumps of a start event and of six polls, one wall-clock second apart.
std::vector<int> heldForSixSeconds(cTestReader& reader, int startEvent)
{
  std::vector<int> jumps{loudRewindStep(startEvent, 0, &reader)};
  for (int second = 1; second <= 6; ++second) {
    // Within one second a poll makes no step.
    EXPECT_EQ(loudRewindStep(3, 0, &reader), 0);
    book_clock_set_for_test(book_clock_now_ms() + 1000);
    jumps.push_back(loudRewindStep(3, 0, &reader));
  }
  return jumps;
}

TEST_F(LoudRewind, StepsGrowEachSecondTheKeyIsHeld)
{
  const struct {
    int startEvent;
    uint16_t key;
    std::vector<int> jumps;
  } cases[] = {
      {0, KBD_BIT_JOYSTICK_RIGHT, {15000, 15000, 15000, 30000, 30000, 60000, 60000}},
      {1, KBD_BIT_JOYSTICK_LEFT, {-16000, -16000, -16000, -31000, -31000, -61000, -61000}},
  };
  cScriptedKeys keys;
  for (const auto& c : cases) {
    keys.press(c.key);
    EXPECT_EQ(heldForSixSeconds(m_reader, c.startEvent), c.jumps) << c.startEvent;
    // The index stays at the last entry, whose zero falls back to the longest step.
    EXPECT_EQ(m_reader.rewindStep(), 5u);
    EXPECT_EQ(g_loudRewindStep, 6);
    keys.release();
    EXPECT_EQ(loudRewindStep(3, 0, &m_reader), 0);
    EXPECT_EQ(g_loudRewindStep, 0);
  }
}

TEST_F(LoudRewind, StartLoudRewindMakesTheFirstStepAtTheNextPoll)
{
  cScriptedKeys keys;
  keys.press(KBD_BIT_JOYSTICK_RIGHT);
  g_loudRewindStep = 4;
  m_reader.startLoudRewind(true);
  EXPECT_TRUE(m_log.contains("cBookBase::stopLoudRewind: context 1"));
  EXPECT_TRUE(m_log.contains("RWIND STOP (cb)"));
  EXPECT_EQ(g_loudRewindStep, 1);
  EXPECT_EQ(loudRewindStep(3, 0, &m_reader), 15000);
  EXPECT_EQ(g_loudRewindStep, 2);
  book_clock_set_for_test(book_clock_now_ms() + 1000);
  // Event 2 steps without advancing the table.
  EXPECT_EQ(loudRewindStep(2, 0, &m_reader), 15000);
  EXPECT_EQ(g_loudRewindStep, 2);
  keys.release();
}

TEST_F(LoudRewind, TheOppositeKeyOrTheEndOfPlaybackStopsIt)
{
  const struct {
    const char* name;
    int startEvent;
    uint16_t opposite;  // 0: playback ends instead
    const char* logged;
  } cases[] = {
      {"JoystickLeft during a forward rewind", 0, KBD_BIT_JOYSTICK_LEFT, "cBookBase::stopLoudRewind: context 2"},
      {"JoystickRight during a backward rewind", 1, KBD_BIT_JOYSTICK_RIGHT, "cBookBase::stopLoudRewind: context 3"},
      {"the end of playback", 0, 0, "cBookBase::stopLoudRewind: context 3"},
  };
  cScriptedKeys keys;
  for (const auto& c : cases) {
    m_log.clear();
    keys.press(c.startEvent == 0 ? KBD_BIT_JOYSTICK_RIGHT : KBD_BIT_JOYSTICK_LEFT);
    EXPECT_NE(loudRewindStep(c.startEvent, 0, &m_reader), 0) << c.name;
    book_clock_set_for_test(book_clock_now_ms() + 1000);
    int event = 4;
    if (c.opposite != 0) {
      keys.release();
      keys.press(c.opposite);
      keys.ticks(5);  // held long enough to count as a hold
      ASSERT_NE(kbd_rewind_direction(), 0) << c.name;
      event = 3;
    }
    EXPECT_EQ(loudRewindStep(event, 0, &m_reader), 0) << c.name;
    EXPECT_EQ(g_loudRewindStep, 0) << c.name;
    EXPECT_TRUE(m_log.contains(c.logged)) << c.name;
    keys.release();
    keys.ticks(1);
    kbd_reset_rewind();
  }
}

TEST_F(LoudRewind, WithoutARewindOrAReaderThereIsNoStep)
{
  EXPECT_EQ(loudRewindStep(0, 0, nullptr), 0);
  EXPECT_EQ(m_reader.calcRewindDistance(true), 0);
  cScriptedKeys keys;
  keys.press(KBD_BIT_JOYSTICK_RIGHT);
  EXPECT_EQ(loudRewindStep(3, 0, &m_reader), 0);
  keys.release();
}

TEST_F(LoudRewind, ThePlaybackObjectsLookupFallsBackPastTheZeroEntry)
{
  const unsigned indexes[] = {0, 4, 5, 9};
  const int distances[] = {15000, 60000, 60000, 60000};
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ(GetRewindStepDistance(g_rewindSteps, kRewindStepCount, &indexes[i]), distances[i]) << indexes[i];
}

}  // namespace
