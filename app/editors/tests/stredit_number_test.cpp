// The number editor: the digits entered, read as one number with star and hash skipped.
#include "app/editors/stredit.h"
#include "app/editors/tests/editor_fixture.h"

#include <vector>

using namespace editor_test;

namespace {

class StreditNumber : public cEditorTest {
protected:
  // Runs stredit_number, answering it with `words` once it has named the digits.
  unsigned enter(const std::vector<uint16_t>& words)
  {
    cEditorThread<unsigned> editor(m_keys, [] { return stredit_number(); });
    EXPECT_TRUE(heard("DIGITS"));
    for (uint16_t word : words) key(word);
    key(kStop);
    EXPECT_TRUE(editor.returned());
    return editor.result();
  }
};

}  // namespace

TEST_F(StreditNumber, OneStarTwoHashThreeGives123)
{
  // Cursor moves: 1 at 0; star at 9; wrap to 0, 2 at 1; up wraps to hash at 11; wrap, 3 at 2.
  EXPECT_EQ(enter({kPlay, kDown, kDown, kDown, kPlay, kDown, kRight, kPlay, kUp, kPlay, kRight, kRight, kRight,
                   kPlay}),
            123u);
}

TEST_F(StreditNumber, NothingEnteredGivesZero)
{
  EXPECT_EQ(enter({}), 0u);
  EXPECT_EQ(enter({kDown, kDown, kDown, kRight, kPlay}), 0u) << "a lone zero";
}

TEST_F(StreditNumber, AtMostEightDigitsAreTaken)
{
  std::vector<uint16_t> words(10, kPlay);
  words.insert(words.begin(), kDown);  // the cursor on 4
  EXPECT_EQ(enter(words), 44444444u);
  EXPECT_TRUE(heardSignal()) << "the ninth digit is refused";
}
