// Reading the spoken manual: where the whole manual resumes, what the keys of the pause do
// (levels, stepping, going back to the start), a key during a sentence, an unknown help id,
// the two narrators and a missing database.
#include "app/manual/tests/manual_fixture.h"

#include "platform/clock/clock.h"

#include <filesystem>

using namespace manual_test;

namespace {

// The manual first takes a key after two sentences, so a Stop handed over in advance ends the
// reading after the second.
const Step kStopFirst{"", eScanStop};

}  // namespace

// The four readings depend on their order, as each starts from the g_help_position that the one
// before left.
TEST_F(cManualTest, WholeManualResumesWhereStoppedAndStartsAgainOnceFinished)
{
  makeHelpDb();
  // Stop in the pause after the second sentence keeps that sentence.
  EXPECT_EQ(read(nullptr, {kStopFirst}), Ids{"LOUD_HELP"} + words(1, 2) + Ids{"LOUD_HELP_EXIT"});
  EXPECT_EQ(g_help_position, 2);

  // Context help reads its own section and leaves the manual's place alone.
  EXPECT_EQ(read("HLPID_B", {kStopFirst}), Ids{"CONTEXT_HELP"} + words(5, 6) + Ids{"LOUD_HELP_EXIT"});
  EXPECT_EQ(g_help_position, 2);

  // Resuming repeats the sentence at which Stop was pressed, hence 2 and not 3. Without keys the
  // reading runs to the end, which clears the position.
  EXPECT_EQ(read(nullptr), Ids{"LOUD_HELP"} + words(2, 8) + Ids{"LOUD_HELP_EXIT"});
  EXPECT_EQ(g_help_position, 0);

  EXPECT_EQ(read(nullptr, {kStopFirst}), Ids{"LOUD_HELP"} + words(1, 2) + Ids{"LOUD_HELP_EXIT"});
}

// The id is well formed but matches no section, so the query gives no row; that path speaks the id
// instead of reporting a database error.
TEST_F(cManualTest, UnknownHelpIdIsSpelledAndNothingIsRead)
{
  makeHelpDb();
  // The expected spelling comes from the phrase builder itself, so the test does not depend on how
  // single characters are spelled.
  cComplexPhrase spelling(0);
  spelling.appendSpelling("HLPID_NOPE");
  const Ids spelled = shortForm(spelling);
  spelling.clear();
  // An empty spelling would let the comparison below pass with the id left out.
  ASSERT_FALSE(spelled.empty());

  const Ids expected = Ids{"CONTEXT_HELP", "Идентификатор раздела"} + spelled +
                       Ids{"не найден в базе данных", "LOUD_HELP_EXIT"};
  EXPECT_EQ(read("HLPID_NOPE"), expected);
}

// A refused key leaves the position alone and the current sentence is said again, so the ranges
// overlap: after 2 and 3 the signal is followed by 3 and 4. In the last case 8 has no successor,
// so the reading ends by itself without a Stop.
TEST_F(cManualTest, LevelLimitsAndTheLastSentenceGiveTheErrorSignal)
{
  makeHelpDb();
  const struct {
    const char* name;
    const char* helpId;
    int position;
    std::vector<Step> steps;
    Ids heard;
  } cases[] = {
      {"up to sections, then up again",
       nullptr,
       0,
       {{"", eScanJoystickUp}, {"MSGID_PASS_BY_SECTIONS", eScanJoystickUp}, {"signal 4", eScanStop}},
       Ids{"LOUD_HELP"} + words(1, 2) + Ids{"PASS_BY_SECTIONS"} + words(2, 3) + Ids{"signal 4"} + words(3, 4) +
           Ids{"LOUD_HELP_EXIT"}},
      {"down to sentences, then down again",
       nullptr,
       0,
       {{"", eScanJoystickDown}, {"MSGID_PASS_BY_SENTENCE", eScanJoystickDown}, {"signal 4", eScanStop}},
       Ids{"LOUD_HELP"} + words(1, 2) + Ids{"PASS_BY_SENTENCE"} + words(2, 3) + Ids{"signal 4"} + words(3, 4) +
           Ids{"LOUD_HELP_EXIT"}},
      {"context help has no section level",
       "HLPID_A",
       0,
       {{"", eScanJoystickUp}, {"signal 4", eScanStop}},
       Ids{"CONTEXT_HELP"} + words(1, 2) + Ids{"signal 4"} + words(2, 3) + Ids{"LOUD_HELP_EXIT"}},
      {"right on the last sentence reads it again",
       nullptr,
       6,
       {{"", eScanJoystickDown}, {"MSGID_PASS_BY_SENTENCE", eScanJoystickRight}},
       Ids{"LOUD_HELP"} + words(6, 7) + Ids{"PASS_BY_SENTENCE"} + words(7, 8) + Ids{"signal 4"} + words(8, 8) +
           Ids{"LOUD_HELP_EXIT"}},
  };
  for (const auto& c : cases) {
    // Set for every case, since a case ended by Stop leaves its own place behind.
    g_help_position = c.position;
    EXPECT_EQ(read(c.helpId, c.steps), c.heard) << c.name;
  }
}

// A step lands on the first sentence of the unit: Left from chapter 4 gives 5, and Right by
// sections from sentence 3 gives 5 as well. In the last case sentence 3 is heard twice; the step
// with key 0 uses up the first, so that Stop waits for the second.
TEST_F(cManualTest, StepsMoveByTheUnitOfTheLevel)
{
  makeHelpDb();
  const struct {
    const char* name;
    const char* helpId;
    std::vector<Step> steps;
    Ids heard;
  } cases[] = {
      {"next chapter", nullptr, {{"", eScanJoystickRight}, {"text " + word(4), eScanStop}},
       Ids{"LOUD_HELP"} + words(1, 2) + words(3, 4) + Ids{"LOUD_HELP_EXIT"}},
      {"previous chapter from the second section", "HLPID_B",
       {{"", eScanJoystickRight}, {"text " + word(8), eScanJoystickLeft}, {"text " + word(6), eScanStop}},
       Ids{"CONTEXT_HELP"} + words(5, 6) + words(7, 8) + words(5, 6) + Ids{"LOUD_HELP_EXIT"}},
      {"next section", nullptr, {{"", eScanJoystickUp}, {"MSGID_PASS_BY_SECTIONS", eScanJoystickRight},
                                 {"text " + word(6), eScanStop}},
       Ids{"LOUD_HELP"} + words(1, 2) + Ids{"PASS_BY_SECTIONS"} + words(2, 3) + words(5, 6) + Ids{"LOUD_HELP_EXIT"}},
      {"previous sentence", nullptr, {{"", eScanJoystickDown}, {"MSGID_PASS_BY_SENTENCE", eScanJoystickLeft},
                                      {"text " + word(3), 0}, {"text " + word(3), eScanStop}},
       Ids{"LOUD_HELP"} + words(1, 2) + Ids{"PASS_BY_SENTENCE"} + words(2, 3) + words(2, 3) + Ids{"LOUD_HELP_EXIT"}},
  };
  for (const auto& c : cases) {
    // Whole-manual cases must start at sentence 1, whatever place the case before has kept.
    g_help_position = 0;
    EXPECT_EQ(read(c.helpId, c.steps), c.heard) << c.name;
  }
}
