// The number and percent listers run while a key is held, by growing units, and say or signal
// each step by the voicing scheme.
#include "books/base/listators.h"
#include "books/base/tests/book_fixture.h"

namespace {

using Listators = cBookTest;

// From 7 upwards the fifth held step ends the ones at 12; tens then give 20, 30 and 40, and 50
// passes the maximum, so 40 is returned without being said again.
TEST_F(Listators, NumbersRunByGrowingUnitsToTheirEnds)
{
  known({"FRAGMENT", "1_1", "2_1", "3", "8", "9", "10", "11", "12", "20", "30", "40"});
  const struct {
    const char* name;
    int scheme;
    bool navMode;
    int start;
    unsigned max;
    int direction;
    // The bit of the key pressed before the call. It matches the direction by choice of the rows;
    // the lister itself just looks for some held key.
    uint16_t key;  // 0: released at once
    int result;
    // Going down from 3 this is 1, not 0: the lister stops at the zero step and gives back the
    // lowest number.
    unsigned value;
    bool moved;
    spoken_test::Ids spoken;
  } cases[] = {
      {"up past the maximum", 0, false, 7, 40, 1, KBD_BIT_JOYSTICK_RIGHT, 1, 40, true,
       {"FRAGMENT", "8", "9", "10", "11", "12", "20", "30", "40"}},
      {"down to zero", 1, false, 3, 40, -1, KBD_BIT_JOYSTICK_LEFT, 0, 1, true, {"FRAGMENT", "2_1", "1_1"}},
      {"the abbreviated scheme signals the first step", 2, false, 3, 40, -1, KBD_BIT_JOYSTICK_LEFT, 0, 1, true,
       {"signal 6", "FRAGMENT", "1_1"}},
      {"navigation mode speaks whatever the scheme", 3, true, 3, 40, -1, KBD_BIT_JOYSTICK_LEFT, 0, 1, true,
       {"FRAGMENT", "2_1", "1_1"}},
      {"a released key keeps the number reached", 0, false, 7, 40, 1, 0, 2, 8, false, {"FRAGMENT", "8"}},
  };
  cScriptedKeys keys;
  for (const auto& c : cases) {
    g_aloud_scheme = c.scheme;
    m_reader.setNavMode(c.navMode);
    // Pressed in advance, because the lister looks for a held key right after its first step.
    if (c.key != 0) keys.press(c.key);
    unsigned value = 0;
    bool moved = false;
    EXPECT_EQ(listator_number(&m_reader, "MSGID_FRAGMENT", c.max, c.start, &value, c.direction, &moved), c.result)
        << c.name;
    keys.release();
    // Holding may have left a key in the mailbox, which would otherwise carry over into the next
    // case.
    kbd_take_pending_key();
    EXPECT_EQ(value, c.value) << c.name;
    EXPECT_EQ(moved, c.moved) << c.name;
    EXPECT_EQ(spoken(), c.spoken) << c.name;
  }
}

// Numbers may take several words: 45 is heard as 40 and 5. From 12 downwards by 5 the run first
// lines up on 10, then says 5 and 0.
TEST_F(Listators, PercentRunsByItsStepAndStopsAtTheEnds)
{
  known({"PERCENT1", "PERCENT2", "PERCENT3", "0", "5", "10", "40", "50", "60", "70", "80", "90", "9"});
  const struct {
    const char* name;
    int scheme;
    unsigned start;
    int direction;
    int step;
    // With 0 the run ends after one step, so the last case goes from 50 to 55 with a signal and no
    // speech.
    uint16_t key;
    unsigned value;
    spoken_test::Ids spoken;
  } cases[] = {
      {"up from 37 by 5 to 99", 0, 37, 1, 5, KBD_BIT_JOYSTICK_RIGHT, 99,
       {"40", "PERCENT3", "40", "5", "50", "50", "5", "60", "60", "5", "70", "70", "5", "80", "80", "5", "90",
        "90", "5", "90", "9"}},
      {"down from 12 by 5 to 0", 1, 12, -1, 5, KBD_BIT_JOYSTICK_LEFT, 0, {"10", "PERCENT3", "5", "0"}},
      {"without speech the end is an error at once", 3, 97, 1, 5, KBD_BIT_JOYSTICK_RIGHT, 97, {"signal 4"}},
      {"without speech below zero too", 3, 0, -1, 5, KBD_BIT_JOYSTICK_LEFT, 0, {"signal 4"}},
      {"the abbreviated scheme signals the first step", 2, 50, 1, 5, 0, 55, {"signal 3"}},
  };
  cScriptedKeys keys;
  for (const auto& c : cases) {
    g_aloud_scheme = c.scheme;
    if (c.key != 0) keys.press(c.key);
    // Lies outside 0 to 99, so a run that failed to write the value would show.
    unsigned value = 1000;
    listator_percent(c.start, &value, c.direction, c.step);
    keys.release();
    kbd_take_pending_key();
    EXPECT_EQ(value, c.value) << c.name;
    EXPECT_EQ(spoken(), c.spoken) << c.name;
  }
}

}  // namespace
