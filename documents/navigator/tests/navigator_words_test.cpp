// Words and characters: how a sentence splits into tokens, the word and character steps
// across sentence boundaries, the speakable forms at the cursor, and the two-word preview.
#include "app/text/cp1251_convert.h"
#include "documents/navigator/KeepFirstWords.h"
#include "documents/navigator/tests/navigator_fixture.h"

#include <string>
#include <vector>

namespace {

// Checks how sentences are cut into tokens and what the word and character steps hand out, above
// all at sentence and document boundaries. Where skip_sym matters, a new navigator is opened for
// each setting, since an open one keeps the value it has read. Expected texts are UTF-8 literals
// turned into the navigator's wide form by w and wide; the preview test at the end uses
// Windows-1251 instead and needs no document.
class NavigatorWords : public cNavigatorFixture {
protected:
  static std::vector<std::wstring> wide(const std::vector<std::string>& texts) {
    std::vector<std::wstring> result;
    for (const std::string& text : texts)
      result.push_back(w(text));
    return result;
  }

  // Every word handed out by nextWord (or prevWord) until the step stops.
  static std::vector<std::wstring> walk(cDocDbNavigator& nav, bool forwards, int& last) {
    std::vector<std::wstring> words;
    std::wstring text;
    // `last` keeps the result that ended the walk, so a caller can tell the document's end, 0,
    // from a database error, -1.
    while ((last = forwards ? nav.nextWord(text) : nav.prevWord(text)) == 1)
      words.push_back(text);
    return words;
  }
};

TEST_F(NavigatorWords, SentencesSplitIntoTokensThatCoverThem) {
  // Ω and ü are outside the word alphabet and act like punctuation: "Ωmega über" is cut before the
  // m at 1 and the b at 7, leaving ü at the end of the middle token.
  const struct {
    std::string sentence;
    std::vector<std::string> tokens;
    std::vector<int32_t> starts;
    std::string lettersOnly;
  } cases[] = {
      {"Quiz2U и Ту134.", {"Quiz2U ", "и ", "Ту134."}, {0, 7, 9}, "Quiz2U и Ту134"},
      {"e-mail", {"e-", "mail"}, {0, 2}, "e mail"},
      {"ivan.petrov@mail.ru", {"ivan.", "petrov@", "mail.", "ru"}, {0, 5, 12, 17},
       "ivan petrov mail ru"},
      {"— Да, нет.", {"— ", "Да, ", "нет."}, {0, 2, 6}, "Да нет"},
      {"«Ёлки»!", {"«", "Ёлки»!"}, {0, 1}, "Ёлки"},
      {"Ωmega über", {"Ω", "mega ü", "ber"}, {0, 1, 7}, "mega ber"},
      {"...", {"..."}, {0}, ""},
  };
  for (const auto& c : cases) {
    // Behind a first sentence, so that the letters-only text shows in a sentence step.
    writeDocument({{"Старт. ", true}, {c.sentence, false}});
    cDocDbNavigator nav(4901);
    ASSERT_TRUE(nav.open(kDbPath));
    // "Старт. " has 7 characters, so offset 7 is the start of the sentence under test.
    ASSERT_EQ(nav.seekOffset(7), 1);
    ASSERT_EQ(nav.currentId(), 2);
    std::vector<std::wstring> tokens;
    std::vector<int32_t> starts;
    std::wstring joined;
    for (const DocWord& word : nav.words()) {
      tokens.push_back(word.text);
      starts.push_back(word.start);
      joined += word.text;
    }
    EXPECT_EQ(tokens, wide(c.tokens)) << c.sentence;
    EXPECT_EQ(starts, c.starts) << c.sentence;
    // Joined in order, the tokens must give back the whole sentence, with no character lost or
    // repeated.
    EXPECT_EQ(joined, nav.sentenceText()) << c.sentence;

    setSkipSym(true);
    cDocDbNavigator skipping(4901);
    ASSERT_TRUE(skipping.open(kDbPath));
    // The navigator took its copy of the setting in open, so switching it off here does not affect
    // the step below.
    setSkipSym(false);
    ASSERT_EQ(skipping.seekOffset(0), 1);
    std::wstring text;
    // A sentence such as "..." has no letters, so the step passes over it, reaches the end and
    // answers 0 with `text` still empty.
    EXPECT_EQ(skipping.nextSentence(text), c.lettersOnly.empty() ? 0 : 1) << c.sentence;
    EXPECT_EQ(text, w(c.lettersOnly)) << c.sentence;
  }
}

TEST_F(NavigatorWords, WordStepsCrossSentencesBothWays) {
  const std::vector<NavSentence> document = {
      {"— Привет, мир! ", true}, {"... ", false}, {"Quiz2U и Ту134.", true}};
  // Steps leave out the token they start from: the forward walk begins after "— " and the backward
  // walk after "Ту134.". With skip_sym set, "— " and "... " have no letters and are not handed out
  // at all.
  const struct {
    bool skipSym;
    std::vector<std::string> forwards;
    std::vector<std::string> backwards;
  } cases[] = {
      {false,
       {"Привет, ", "мир! ", "... ", "Quiz2U ", "и ", "Ту134."},
       {"и ", "Quiz2U ", "... ", "мир! ", "Привет, ", "— "}},
      {true, {"Привет", "мир", "Quiz2U", "и", "Ту134"}, {"и", "Quiz2U", "мир", "Привет"}},
  };
  for (const auto& c : cases) {
    setSkipSym(c.skipSym);
    writeDocument(document);
    cDocDbNavigator nav(4901);
    ASSERT_TRUE(nav.open(kDbPath));
    ASSERT_EQ(nav.seekOffset(0), 1);
    int last = -2;
    EXPECT_EQ(walk(nav, true, last), wide(c.forwards)) << "skip_sym " << c.skipSym;
    EXPECT_EQ(last, 0);
    EXPECT_EQ(nav.currentId(), 3);
    // Tokens of the last sentence start at 0, 7 and 9; the refused step after "Ту134." did not
    // move the cursor off 9.
    EXPECT_EQ(nav.cursor(), 9) << "the last word stays current at the document's end";
    EXPECT_EQ(walk(nav, false, last), wide(c.backwards)) << "skip_sym " << c.skipSym;
    EXPECT_EQ(last, 0);
    EXPECT_EQ(nav.currentId(), 1);
  }
  setSkipSym(false);
}

TEST_F(NavigatorWords, CurrentWordIsTheTokenHoldingTheCursor) {
  makeDocument({{"Quiz2U и Ту134.", true}});
  // The characters after a word belong to its token: offset 8 is the blank behind "и", so token 1
  // is found and the cursor goes back to 7.
  const struct {
    int32_t offset;
    int index;
    std::string text;
    int32_t cursor;
  } cases[] = {
      {0, 0, "Quiz2U ", 0}, {3, 0, "Quiz2U ", 0}, {6, 0, "Quiz2U ", 0},
      {7, 1, "и ", 7},      {8, 1, "и ", 7},      {14, 2, "Ту134.", 9},
  };
  for (const auto& c : cases) {
    // Each case needs its own seek, because currentWord moves the cursor to the token's start.
    ASSERT_EQ(m_nav.seekOffset(c.offset), 1);
    std::wstring text;
    EXPECT_EQ(m_nav.currentWord(text), c.index) << c.offset;
    EXPECT_EQ(text, w(c.text)) << c.offset;
    EXPECT_EQ(m_nav.cursor(), c.cursor) << c.offset;
  }
  int32_t end = 0;
  ASSERT_EQ(m_nav.seekLast(end), 1);
  std::wstring text = L"unchanged";
  // The cursor stands behind all 15 characters, so the answer is the token count, 3, and neither
  // text nor cursor changes.
  EXPECT_EQ(m_nav.currentWord(text), 3);
  EXPECT_EQ(text, L"unchanged");
  EXPECT_EQ(m_nav.cursor(), 15);
}

TEST_F(NavigatorWords, CharacterStepsCrossSentencesAndStopAtTheEnds) {
  // Sentence 2 is empty and is stepped over both ways.
  makeDocument({{"Аб.", true}, {"", false}, {"Вг", false}});
  ASSERT_EQ(m_nav.seekOffset(2), 1);
  // Each step goes on from where the one before ended. The refused forward step moves the cursor
  // to 2, behind "г", so the next backward step hands out "г" again. The refused backward step
  // stays on "А" at 0, so going forward then gives "б".
  const struct {
    bool forwards;
    int result;
    std::string ch;  // empty when nothing is handed out
    int32_t id;
    int32_t cursor;
  } steps[] = {
      {true, 1, "В", 3, 0},  {true, 1, "г", 3, 1},  {true, 0, "", 3, 2},
      {false, 1, "г", 3, 1}, {false, 1, "В", 3, 0}, {false, 1, ".", 1, 2},
      {false, 1, "б", 1, 1}, {false, 1, "А", 1, 0}, {false, 0, "", 1, 0},
      {true, 1, "б", 1, 1},
  };
  int step = 0;
  for (const auto& s : steps) {
    // The question mark does not occur in the document, so finding it afterwards proves that
    // nothing was handed out.
    wchar_t ch = L'?';
    EXPECT_EQ(s.forwards ? m_nav.nextChar(ch) : m_nav.prevChar(ch), s.result) << "step " << step;
    EXPECT_EQ(std::wstring(1, ch), s.ch.empty() ? L"?" : w(s.ch)) << "step " << step;
    EXPECT_EQ(m_nav.currentId(), s.id) << "step " << step;
    EXPECT_EQ(m_nav.cursor(), s.cursor) << "step " << step;
    ++step;
  }
}

TEST_F(NavigatorWords, TheCharacterAtTheCursorIsSpokenOrNamed) {
  makeDocument({{"ё Ж.", true}});
  // Offsets 0 to 3 take ё, the blank, Ж and the full stop in turn; both texts come from the
  // navigator's base class, cCharNames.
  const struct {
    int32_t offset;
    std::string forSpeech;
    std::string name;
  } cases[] = {
      {0, "йоо", "Ёлка"},
      {1, " ", "Пробел"},
      {2, "Ж", "Заглавная Женя"},
      {3, ".", "Точка"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(m_nav.seekOffset(c.offset), 1);
    std::wstring forSpeech;
    std::wstring name;
    EXPECT_EQ(m_nav.currentCharForSpeech(forSpeech), 1);
    EXPECT_EQ(m_nav.currentCharName(name), 1);
    EXPECT_EQ(forSpeech, w(c.forSpeech)) << c.offset;
    EXPECT_EQ(name, w(c.name)) << c.offset;
    EXPECT_EQ(m_nav.cursor(), c.offset) << "naming does not move the cursor";
  }
}

TEST(KeepFirstWords, KeepsTheFirstTwoWords) {
  // Whatever separates two words shrinks to one blank, as with the comma and two blanks after
  // "Quiz2U", and text without letters gives an empty result.
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"— Да, конечно, нет.", "Да конечно"},
      {"Один", "Один"},
      {"«Ёлка» и ёж", "Ёлка и"},
      {"Quiz2U,  Ту134 летит", "Quiz2U Ту134"},
      {"e-mail", "e mail"},
      {"... !", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    // Both sides are converted because KeepFirstWords judges single Windows-1251 bytes, while
    // these literals are UTF-8, where a Russian letter takes two.
    EXPECT_EQ(KeepFirstWords(utf8_to_cp1251_str(c.text)), utf8_to_cp1251_str(c.expected))
        << c.text;
  }
}

}  // namespace
