// The sentence rows every converter stores and the key check that stops a conversion.
#include "documents/convrows/conv_rows.h"
#include "documents/convrows/tests/converter_fixture.h"

#include "app/keyboard/kbd_codes.h"

using namespace converter_test;

namespace {

// GoogleTest builds a new fixture object for each test, so each one creates the database at
// kDbPath again before its body runs.
class cConvRowsTest : public cConverterTest {
protected:
  // EXPECT rather than ASSERT: a fatal assertion returns from its function, which a constructor
  // does not allow.
  cConvRowsTest() { EXPECT_TRUE(m_db.create(kDbPath)); }

  cSentenceDb m_db;
};

TEST_F(cConvRowsTest, TheBreakCheckStopsOnStopAndTheJoysticksAndDropsOtherKeys)
{
  const struct {
    int key;
    int answer;
    int pendingAfter;
  } cases[] = {
      {0, 0, 0},
      {eScanPlay, 0, eScanPlay},
      {eScanStop, 1, 0},
      {eScanForceStop, 1, eScanForceStop},
      {eScanJoystickLeft, 1, eScanJoystickLeft},
      {eScanJoystickRight, 1, eScanJoystickRight},
      {eScanSleep, 0, 0},
      {eScanJoystickUp, 0, 0},
  };
  for (const auto& c : cases) {
    // Resets the keyboard for each case, because some cases leave their key pending on purpose.
    kbd_init();
    if (c.key) kbd_replace_pending_key(c.key);
    EXPECT_EQ(ConvBreakCheck(nullptr, -1), c.answer) << c.key;
    EXPECT_EQ(kbd_pending_key(), c.pendingAfter) << c.key;
  }
}

TEST_F(cConvRowsTest, RunsAreStoredByTheConvertersRule)
{
  const sEmitRule untrimmedFirstUse{sEmitRule::eEmptyUntrimmed, false, false};
  const sEmitRule trimmedAdvanceFirst{sEmitRule::eEmptyTrimmed, true, true};
  int32_t counter = 1;
  EXPECT_EQ(conv_emit_run(m_db, "Первое предложение. Второе предложение.", counter, untrimmedFirstUse), eEmitStored);
  // Ids 1 and 2 were used before each advance, so the counter now holds the next free id.
  EXPECT_EQ(counter, 3);
  // White space only: no row, the counter stays.
  EXPECT_EQ(conv_emit_run(m_db, "  \r\n\t ", counter, untrimmedFirstUse), eEmitStored);
  // The untrimmed rule skips only sentences of length 0, so this also requires the tokenizer to
  // return no sentence made of white space.
  EXPECT_EQ(counter, 3);
  // A run that continues a paragraph starts none.
  EXPECT_EQ(conv_emit_run(m_db, "Продолжение.", counter, untrimmedFirstUse, false), eEmitStored);
  int32_t sectioned = 10;
  EXPECT_EQ(conv_emit_run(m_db, "Глава первая.", sectioned, trimmedAdvanceFirst, true, 2, 1), eEmitStored);
  // Advancing first turns 10 into 11 before the row is written, so the counter ends on the last id
  // used, not on the next free one.
  EXPECT_EQ(sectioned, 11);
  m_db.close();

  const std::vector<Row> stored = rows();
  // Fatal on a mismatch, since the loop below runs to the stored count and a fifth row would index
  // past the expected table.
  ASSERT_EQ(stored.size(), 4u);
  const struct {
    int id;
    const char* text;
    int p;
    int section;
    int depth;
  } expected[] = {{1, "Первое предложение.", 1, 0, 0},
                  {2, "Второе предложение.", 0, 0, 0},
                  {3, "Продолжение.", 0, 0, 0},
                  {11, "Глава первая.", 1, 2, 1}};
  for (size_t i = 0; i < stored.size(); ++i) {
    EXPECT_EQ(stored[i].id, expected[i].id) << i;
    EXPECT_EQ(stored[i].text, expected[i].text) << i;
    EXPECT_EQ(stored[i].p, expected[i].p) << i;
    EXPECT_EQ(stored[i].section, expected[i].section) << i;
    EXPECT_EQ(stored[i].depth, expected[i].depth) << i;
  }
}

TEST_F(cConvRowsTest, AStopDuringTheCutStoresNothingOfTheRun)
{
  int32_t counter = 1;
  // The key is pending before the run starts and no callback is passed, so the default check finds
  // it during the cut.
  kbd_replace_pending_key(eScanStop);
  EXPECT_EQ(conv_emit_run(m_db, "Одно. Два. Три.", counter, sEmitRule{}), eEmitStopped);
  EXPECT_EQ(counter, 1);
  // An empty mailbox shows that the check took the Stop key.
  EXPECT_EQ(kbd_pending_key(), 0);
  m_db.close();
  EXPECT_TRUE(rows().empty());
}

}  // namespace
