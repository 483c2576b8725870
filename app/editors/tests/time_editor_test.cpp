// The time editor: which start values it refuses, the steps of one field with their wrap-round
// and ten-steps, and a time entered with keys applied by each jump kind.
#include "app/editors/tests/editor_fixture.h"
#include "app/editors/time_editor.h"
#include "app/keyboard/cPlayerEvents.h"
#include "app/menus/menu_timer.h"

#include <algorithm>
#include <regex>

using namespace editor_test;

namespace {

// Long enough, in seconds, for an hour value of 2399 to stay inside the book, so wrapping the
// hours is not refused.
constexpr int kLongBook = 2400 * 3600;

class TimeEditor : public cEditorTest {
protected:
  // The values time_editor_step logged, in order.
  std::vector<int> loggedValues(int field)
  {
    // Reads the values back from the log, because the steps run on the editor's thread and a held
    // key can make more of them than the test asked for.
    std::vector<int> values;
    const std::regex pattern("time_editor_step: field " + std::to_string(field) + " set to (\\d+)");
    for (const auto& line : m_log.lines()) {
      std::smatch match;
      if (std::regex_search(line.text, match, pattern)) values.push_back(std::stoi(match[1]));
    }
    return values;
  }
};

}  // namespace

// With 100 seconds, position 86 leaves 14, inside the closing 15 seconds; a book of 14 seconds has
// no room outside them. The calls run without keys, so a refusal must come before the editor
// waits.
TEST_F(TimeEditor, StartValuesThatDoNotFitTheBookAreRefusedBeforeAnythingIsSpoken)
{
  const struct {
    const char* name;
    int position, duration, kind;
  } cases[] = {
      {"forward in the last 15 s", 86, 100, eTimeJumpForward},
      {"forward at the end", 100, 100, eTimeJumpForward},
      {"from the start of a book of 14 s", 0, 14, eTimeJumpFromStart},
      {"from the end of a book of 14 s", 0, 14, eTimeJumpFromEnd},
      {"backward from the last 15 s", 86, 100, eTimeJumpBackward},
      {"unknown kind", 0, 100, 3},
  };
  for (const auto& c : cases) {
    int position = c.position;
    EXPECT_FALSE(time_editor(&position, c.duration, c.kind)) << c.name;
    // The position is both input and output, so a refusal has to leave it as it was.
    EXPECT_EQ(position, c.position) << c.name;
    const Ids heardNow = spoken();
    // Silence or the lone error signal is accepted; any spoken time value fails.
    EXPECT_TRUE(heardNow.empty() || heardNow == Ids{"signal 4"}) << c.name;
  }
}

// Up to the fifth repeat a step is one unit, so 37 goes down to 36. From the sixth it goes to the
// next multiple of ten, so 37 gives 30 or 40 by direction, and 30 gives 20. Ten-steps wrap as
// well: minutes go from 5 down to 50 and from 55 up to 0.
TEST_F(TimeEditor, StepsWrapAndTenStepsLandOnMultiplesOfTen)
{
  const struct {
    int field, from, repeat, step, to;
  } cases[] = {
      {eTimeFieldHours, 0, 1, -1, 2399},   {eTimeFieldHours, 2399, 1, 1, 0},    {eTimeFieldMinutes, 59, 1, 1, 0},
      {eTimeFieldSeconds, 0, 1, -1, 59},   {eTimeFieldMinutes, 37, 5, -1, 36},  {eTimeFieldMinutes, 37, 6, -1, 30},
      {eTimeFieldMinutes, 37, 6, 1, 40},   {eTimeFieldMinutes, 30, 6, -1, 20},  {eTimeFieldMinutes, 0, 6, -1, 10},
      {eTimeFieldMinutes, 0, 6, 1, 10},    {eTimeFieldMinutes, 5, 6, -1, 50},   {eTimeFieldMinutes, 55, 6, 1, 0},
      {eTimeFieldHours, 5, 9, -1, 2390},   {eTimeFieldSeconds, 10, 7, -1, 0},
  };
  for (const auto& c : cases) {
    // The other fields are cleared, and the book is long, so the book's limits refuse none of
    // these steps.
    g_time_editor_fields = {0, 0, 0};
    g_time_editor_fields[c.field] = c.from;
    EXPECT_TRUE(time_editor_step(c.field, 0, kLongBook, c.repeat, c.step, eTimeJumpFromStart))
        << c.field << " " << c.from << " " << c.repeat << " " << c.step;
    EXPECT_EQ(g_time_editor_fields[c.field], c.to) << c.field << " " << c.from << " " << c.repeat << " " << c.step;
  }
}

// The book has 100 seconds, so a jump may land on 85 at the latest. From the start 1:24 may become
// 1:25, which is 85, but not 1:26. Forward from 50, 35 seconds are accepted and 36 refused. From
// the end the value runs from 15 to the full 100, and backward from 50 it may be 50 but not 51.
TEST_F(TimeEditor, AStepThatLeavesTheBookIsRefusedAndKeepsTheValue)
{
  const struct {
    const char* name;
    int kind, position, duration;
    std::array<int, 3> fields;
    int field, step;
    bool accepted;
  } cases[] = {
      {"from start up to the last 15 s", eTimeJumpFromStart, 0, 100, {0, 1, 24}, 2, 1, true},
      {"from start into the last 15 s", eTimeJumpFromStart, 0, 100, {0, 1, 25}, 2, 1, false},
      {"from end below 15 s", eTimeJumpFromEnd, 0, 100, {0, 0, 15}, 2, -1, false},
      {"from end the whole book", eTimeJumpFromEnd, 0, 100, {0, 1, 39}, 2, 1, true},
      {"from end past the beginning", eTimeJumpFromEnd, 0, 100, {0, 1, 40}, 2, 1, false},
      {"forward short of the last 15 s", eTimeJumpForward, 50, 100, {0, 0, 34}, 2, 1, true},
      {"forward into the last 15 s", eTimeJumpForward, 50, 100, {0, 0, 35}, 2, 1, false},
      {"backward to the beginning", eTimeJumpBackward, 50, 100, {0, 0, 49}, 2, 1, true},
      {"backward past the beginning", eTimeJumpBackward, 50, 100, {0, 0, 50}, 2, 1, false},
      {"hours wrap beyond the book", eTimeJumpFromStart, 0, 100, {0, 0, 0}, 0, -1, false},
  };
  for (const auto& c : cases) {
    g_time_editor_fields = c.fields;
    const int before = c.fields[c.field];
    EXPECT_EQ(time_editor_step(c.field, c.position, c.duration, 1, c.step, c.kind), c.accepted) << c.name;
    if (!c.accepted) {
      EXPECT_EQ(g_time_editor_fields[c.field], before) << c.name;
      // Reading the ids also empties them, so a case sees its own signal and none from the case
      // before.
      EXPECT_EQ(spoken(), Ids{"signal 4"}) << c.name;
    } else {
      const Ids heardNow = spoken();
      EXPECT_FALSE(heardNow.empty()) << c.name << ": the new value is spoken";
      EXPECT_EQ(std::count(heardNow.begin(), heardNow.end(), "signal 4"), 0) << c.name;
    }
  }
  // Neither a field beyond the three nor an unknown kind may be stepped.
  EXPECT_FALSE(time_editor_step(3, 0, 100, 1, 1, eTimeJumpFromStart));
  EXPECT_FALSE(time_editor_step(0, 0, 100, 1, 1, 5));
}

// Counted from the end, less than 15 seconds would be refused, so the editor opens on a value that
// can be confirmed at once. Confirming gives 100 - 15 = 85, whatever the position was.
TEST_F(TimeEditor, FromTheEndTheSecondsStartAt15)
{
  int position = 50;
  cEditorThread<bool> editor(m_keys, [&] { return time_editor(&position, 100, eTimeJumpFromEnd); });
  ASSERT_TRUE(heard("HOUR_3"));
  key(kLeft);
  ASSERT_TRUE(heard("SEC_3"));
  key(kPlay);
  ASSERT_TRUE(editor.returned());
  EXPECT_TRUE(editor.result());
  EXPECT_EQ(position, 85);
  // The first two pairs are the opening field and the move left to the seconds; the last three are
  // the whole value spoken after Play.
  EXPECT_EQ(spoken(), (Ids{"0", "HOUR_3", "15", "SEC_3", "0", "HOUR_3", "0", "MIN_3", "15", "SEC_3"}));
}

TEST_F(TimeEditor, HoursStepDownFromZeroTo2399)
{
  int position = 0;
  cEditorThread<bool> editor(m_keys, [&] { return time_editor(&position, kLongBook, eTimeJumpFromStart); });
  ASSERT_TRUE(heard("HOUR_3"));
  key(kDown);
  ASSERT_TRUE(heard("HOUR_3")) << "the unit follows the released step";
  key(kPlay);
  ASSERT_TRUE(editor.returned());
  EXPECT_TRUE(editor.result());
  EXPECT_EQ(position, 2399 * 3600);
  // The log holds the opening 0 of the hours before the 2399 of the one key press.
  EXPECT_EQ(loggedValues(eTimeFieldHours), (std::vector<int>{0, 2399}));
}

TEST_F(TimeEditor, AHeldStepKeyRepeatsAndTurnsToTenStepsFromTheSixth)
{
  int position = 0;
  cEditorThread<bool> editor(m_keys, [&] { return time_editor(&position, kLongBook, eTimeJumpFromStart); });
  ASSERT_TRUE(heard("HOUR_3"));
  key(kRight);
  ASSERT_TRUE(heard("MIN_3"));
  m_keys.press(kUp);
  // Waits for at least seven values. The key is still down, so more may follow before the release
  // takes effect.
  ASSERT_TRUE(scripted_wait_until([this] { return loggedValues(eTimeFieldMinutes).size() >= 7; }));
  m_keys.release();
  // The final number is unknown, so the wait accepts whichever form of the unit is spoken. It also
  // makes sure that the hold has ended before Play is pressed.
  ASSERT_TRUE(m_reader.waitForLine("MSGID_MIN_")) << "the unit after the held steps";
  key(kPlay);
  ASSERT_TRUE(editor.returned());
  EXPECT_TRUE(editor.result());
  const std::vector<int> values = loggedValues(eTimeFieldMinutes);
  ASSERT_GE(values.size(), 7u);
  // The sixth step goes from 5 to 10 and the seventh to 20. Later values depend on timing, so the
  // position is checked against the last one logged.
  EXPECT_EQ(std::vector<int>(values.begin(), values.begin() + 7), (std::vector<int>{1, 2, 3, 4, 5, 10, 20}));
  EXPECT_EQ(position, values.back() * 60);
}

// One minute is entered for all kinds. From the end the seconds still hold their opening 15, so
// the jump goes to 4000 - 75 = 3925; the current position counts only for the backward and forward
// kinds.
TEST_F(TimeEditor, EachKindAppliesTheEnteredTime)
{
  const struct {
    int kind, position, duration, expected;
  } cases[] = {
      {eTimeJumpBackward, 3000, 4000, 3000 - 60},
      {eTimeJumpFromStart, 3000, 4000, 60},
      {eTimeJumpFromEnd, 3000, 4000, 4000 - 60 - 15},
      {eTimeJumpForward, 3000, 4000, 3000 + 60},
  };
  for (const auto& c : cases) {
    int position = c.position;
    cEditorThread<bool> editor(m_keys, [&] { return time_editor(&position, c.duration, c.kind); });
    ASSERT_TRUE(heard("HOUR_3"));
    key(kRight);
    ASSERT_TRUE(heard("MIN_3"));
    key(kUp);
    ASSERT_TRUE(heard("MIN_1"));
    key(kPlay);
    // The whole value ends in the seconds' unit; the next editor's lines come after it.
    ASSERT_TRUE(heard("SEC_3"));
    ASSERT_TRUE(editor.returned());
    EXPECT_TRUE(editor.result()) << c.kind;
    EXPECT_EQ(position, c.expected) << c.kind;
  }
}

// Left from the hours reaches the seconds and right leads back. A key without a meaning here gives
// the signal and keeps the editor open, so Stop is still needed to leave.
TEST_F(TimeEditor, StopCancelsAndFieldKeysWrapRound)
{
  int position = 40;
  cEditorThread<bool> editor(m_keys, [&] { return time_editor(&position, 100, eTimeJumpFromStart); });
  ASSERT_TRUE(heard("HOUR_3"));
  key(kLeft);
  ASSERT_TRUE(heard("SEC_3"));
  key(kRight);
  ASSERT_TRUE(heard("HOUR_3"));
  key(KBD_BIT_SLEEP);
  ASSERT_TRUE(heardSignal());
  key(kStop);
  ASSERT_TRUE(editor.returned());
  EXPECT_FALSE(editor.result());
  EXPECT_EQ(position, 40);
  EXPECT_EQ(spoken().back(), "CANCELLED_1");
}

TEST_F(TimeEditor, APlayerEventOrTheMenuTimeOutEndsWithoutAChange)
{
  {
    int position = 40;
    // Three ticks without a key are then enough for the menu to time out.
    g_menu_timer_reload = 3;
    cEditorThread<bool> editor(m_keys, [&] { return time_editor(&position, 100, eTimeJumpFromStart); });
    ASSERT_TRUE(heard("HOUR_3"));
    // The timer has to be loaded before the ticks are sent, or they could pass before it starts
    // counting.
    ASSERT_TRUE(scripted_wait_until(
        [this] { return m_log.contains("g_menu_timer set to STD_NAVIGATION_TIMEOUT=3"); }));
    // Empties the ids spoken at the opening, so that the comparison below shows whether the
    // time-out itself said anything.
    spoken();
    m_keys.ticks(3);
    ASSERT_TRUE(editor.returned());
    EXPECT_FALSE(editor.result());
    EXPECT_EQ(position, 40);
    EXPECT_EQ(spoken(), Ids{}) << "the time-out is silent";
  }
  int position = 40;
  cEditorThread<bool> editor(m_keys, [&] { return time_editor(&position, 100, eTimeJumpFromStart); });
  ASSERT_TRUE(heard("HOUR_3"));
  // The second editor gets no ticks from the test, so the event is what ends it, and the log line
  // confirms the reason.
  cPlayerEvents::getInstance().triggerAlarm();
  ASSERT_TRUE(editor.returned());
  EXPECT_FALSE(editor.result());
  EXPECT_EQ(position, 40);
  EXPECT_TRUE(m_log.contains("time_editor: exit with FALSE (eScanForceStop)"));
}
