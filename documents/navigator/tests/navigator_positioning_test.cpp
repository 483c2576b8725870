// Opening a converted document and moving to an offset, to its end, and by paragraph and
// sentence, with the listener's "skip symbols" setting off and on.
#include "documents/navigator/tests/navigator_fixture.h"

#include <string>
#include <vector>

namespace {

// Writes small documents through cSentenceDb, moves the navigator over them and compares result,
// sentence id and cursor with values worked out by hand. Several tests share the three-sentence
// document below, whose offsets make the expected positions easy to derive. Besides successful
// moves, the tests pin down what a refused move leaves unchanged and how a database error differs
// from the document's end in the paragraph steps.
class NavigatorPositioning : public cNavigatorFixture {
protected:
  // Offsets 0, 11, 23: "Один день. " (11), "Второй день." (12), "Ёж и ёлка." (10).
  void makeThreeSentences() {
    makeDocument({{"Один день. ", true}, {"Второй день.", false}, {"Ёж и ёлка.", true}});
  }
};

TEST_F(NavigatorPositioning, OpenRetriesAfterAFailureAndKeepsTheFirstDocument) {
  // Nothing has been written at this path yet, so there is no database to open.
  EXPECT_FALSE(m_nav.open(kDbPath));
  EXPECT_FALSE(m_nav.open(kDbPath)) << "a failed open must not count as an open document";
  EXPECT_EQ(m_nav.database(), nullptr);

  makeThreeSentences();
  {
    // The inner scope ends this object's life before the navigator is asked to open its file.
    cSentenceDb other;
    ASSERT_TRUE(other.create("/Internal Card/RUNTIME/CONVERTED/other.db"));
    ASSERT_TRUE(other.addSentence(1, "Другой.", true, 0, 0));
  }
  // The answer is true because a database is already open; the path checked next shows that the
  // new one was ignored.
  EXPECT_TRUE(m_nav.open("/Internal Card/RUNTIME/CONVERTED/other.db"));
  EXPECT_EQ(m_nav.database()->path(), kDbPath);

  m_nav.releaseDatabase();
  EXPECT_EQ(m_nav.database(), nullptr);
  ASSERT_TRUE(m_nav.open("/Internal Card/RUNTIME/CONVERTED/other.db"));
  EXPECT_EQ(m_nav.database()->path(), "/Internal Card/RUNTIME/CONVERTED/other.db");
  ASSERT_EQ(m_nav.seekOffset(0), 1);
  EXPECT_EQ(m_nav.sentenceText(), w("Другой."));
}

TEST_F(NavigatorPositioning, SeekOffsetPutsTheCursorOnTheCharacter) {
  makeThreeSentences();
  // The cursor is the offset less the sentence's start: 16 lies in sentence 2, which starts at 11,
  // giving 5. Offset 33 is the document's end, 23 + 10, and larger offsets are held there.
  const struct {
    int32_t offset;
    int32_t id;
    int32_t cursor;
  } cases[] = {
      {0, 1, 0},   {5, 1, 5},   {10, 1, 10}, {11, 2, 0},
      {16, 2, 5},  {23, 3, 0},  {32, 3, 9},
      {33, 3, 10}, {500, 3, 10},  // beyond the end: the last sentence, cursor after it
  };
  for (const auto& c : cases) {
    EXPECT_EQ(m_nav.seekOffset(c.offset), 1) << c.offset;
    EXPECT_EQ(m_nav.currentId(), c.id) << c.offset;
    EXPECT_EQ(m_nav.cursor(), c.cursor) << c.offset;
    EXPECT_EQ(position(), std::min(c.offset, 33)) << c.offset;
  }
}

TEST_F(NavigatorPositioning, SeekLastReportsTheEndInCharacters) {
  makeThreeSentences();
  int32_t end = -1;
  ASSERT_EQ(m_nav.seekLast(end), 1);
  EXPECT_EQ(end, 33) << "23 + 10 UTF-16 units, not the 18 bytes of UTF-8";
  EXPECT_EQ(m_nav.currentId(), 3);
  EXPECT_EQ(position(), end);
  EXPECT_EQ(m_nav.sentenceText(), w("Ёж и ёлка."));

  // The marker text shows that a call answering 0 does not write to its output argument.
  std::wstring text = L"unchanged";
  EXPECT_EQ(m_nav.currentCharName(text), 0);
  EXPECT_EQ(m_nav.currentCharForSpeech(text), 0);
  EXPECT_EQ(text, L"unchanged");
}

TEST_F(NavigatorPositioning, ADocumentWithoutSentencesIsOneEmptySentence) {
  makeDocument({});
  EXPECT_EQ(m_nav.seekOffset(0), 1);
  // The seeks refuse negative ids only, so id 0 with an empty record is loaded as the current
  // sentence.
  EXPECT_EQ(m_nav.currentId(), 0);
  EXPECT_TRUE(m_nav.sentenceText().empty());
  int32_t end = -1;
  EXPECT_EQ(m_nav.seekLast(end), 1);
  EXPECT_EQ(end, 0);

  std::wstring text;
  wchar_t ch = 0;
  // A forward step asks for id 1 and finds no row, while backward steps stop at the id check
  // without a query.
  EXPECT_EQ(m_nav.nextSentence(text), 0);
  EXPECT_EQ(m_nav.prevSentence(text), 0);
  EXPECT_EQ(m_nav.nextWord(text), 0);
  EXPECT_EQ(m_nav.nextChar(ch), 0);
  EXPECT_EQ(m_nav.prevChar(ch), 0);
  EXPECT_EQ(m_nav.nextParagraph(), 0);
  EXPECT_EQ(m_nav.prevParagraph(), 0);
}

TEST_F(NavigatorPositioning, AnOffsetBeforeTheStartFindsNothing) {
  makeThreeSentences();
  // Offset 12 is the second character of sentence 2. Starting away from id 1 and cursor 0 makes an
  // unwanted move visible.
  ASSERT_EQ(m_nav.seekOffset(12), 1);
  EXPECT_EQ(m_nav.seekOffset(-5), 0);
  EXPECT_EQ(m_nav.currentId(), 2);
  EXPECT_EQ(m_nav.cursor(), 1);
}

TEST_F(NavigatorPositioning, ParagraphStepsFindTheParagraphStarts) {
  // Paragraphs: 1-3, 4-5, 6.
  makeDocument({{"П1а. ", true},
                {"П1б. ", false},
                {"П1в. ", false},
                {"П2а. ", true},
                {"П2б. ", false},
                {"П3а.", true}});
  // Going back from inside a paragraph reaches its own start (5 to 4), but from a start it reaches
  // the paragraph before (4 to 1). Going forwards reaches the next start from either place.
  const struct {
    int32_t from;
    bool forwards;
    int result;
    int32_t id;
  } cases[] = {
      {5, false, 1, 4}, {4, false, 1, 1}, {2, false, 1, 1}, {1, false, 0, 1},
      {2, true, 1, 4},  {4, true, 1, 6},  {5, true, 1, 6},  {6, true, 0, 6},
  };
  for (const auto& c : cases) {
    std::wstring text;
    // The sentences before the last have 5 characters each, so sentence 3 starts at 10 and the
    // seek to 12 puts the cursor at 2.
    ASSERT_EQ(m_nav.seekOffset(5 * (c.from - 1) + 2), 1);
    ASSERT_EQ(m_nav.currentId(), c.from);
    EXPECT_EQ(c.forwards ? m_nav.nextParagraph() : m_nav.prevParagraph(), c.result)
        << c.from << (c.forwards ? " forwards" : " backwards");
    EXPECT_EQ(m_nav.currentId(), c.id) << c.from;
    // A successful step goes to the sentence's start; a refused one keeps the cursor at 2, where
    // the seek had put it.
    EXPECT_EQ(m_nav.cursor(), c.result == 1 ? 0 : 2) << c.from;
  }
}

TEST_F(NavigatorPositioning, SentenceStepsStopAtBothEndsWithoutMoving) {
  makeThreeSentences();
  std::wstring text = L"unchanged";
  ASSERT_EQ(m_nav.seekOffset(3), 1);
  EXPECT_EQ(m_nav.prevSentence(text), 0);
  EXPECT_EQ(m_nav.currentId(), 1);
  EXPECT_EQ(m_nav.cursor(), 3);
  EXPECT_EQ(text, L"unchanged");

  // Offset 25 is two characters into the last sentence, which starts at 23.
  ASSERT_EQ(m_nav.seekOffset(25), 1);
  EXPECT_EQ(m_nav.nextSentence(text), 0);
  EXPECT_EQ(m_nav.currentId(), 3);
  EXPECT_EQ(m_nav.cursor(), 2);

  ASSERT_EQ(m_nav.prevSentence(text), 1);
  EXPECT_EQ(text, w("Второй день."));
  EXPECT_EQ(m_nav.cursor(), 0);
  EXPECT_EQ(position(), 11);
}

TEST_F(NavigatorPositioning, SentenceStepsPassOverWhatHasNothingToSay) {
  // Sentence 2 is empty in both modes, whereas sentence 3 holds only symbols and is therefore
  // passed over only when skip_sym is set.
  const std::vector<NavSentence> document = {
      {"Начало. ", true}, {"", false}, {"— … ", false}, {"Конец.", false}};
  const struct {
    bool skipSym;
    std::vector<int32_t> forwards;  // ids reached from sentence 1
    std::vector<int32_t> backwards; // ids reached from sentence 4
  } cases[] = {
      {false, {3, 4}, {3, 1}},
      {true, {4}, {1}},
  };
  for (const auto& c : cases) {
    // The setting has to be in place before open reads it, which is why each case also gets a
    // navigator of its own.
    setSkipSym(c.skipSym);
    writeDocument(document);
    cDocDbNavigator nav(4901);
    ASSERT_TRUE(nav.open(kDbPath));
    std::wstring text;
    ASSERT_EQ(nav.seekOffset(0), 1);
    std::vector<int32_t> reached;
    while (nav.nextSentence(text) == 1) {
      EXPECT_FALSE(text.empty());
      reached.push_back(nav.currentId());
    }
    EXPECT_EQ(reached, c.forwards) << "skip_sym " << c.skipSym;

    // The forward walk ended with sentence 4 still current, so the backward walk starts there.
    reached.clear();
    while (nav.prevSentence(text) == 1)
      reached.push_back(nav.currentId());
    EXPECT_EQ(reached, c.backwards) << "skip_sym " << c.skipSym;
    // The last, refused step left `text` alone, so it still holds what sentence 1 handed out.
    EXPECT_EQ(text, w(c.skipSym ? "Начало" : "Начало. "));
  }
}

TEST_F(NavigatorPositioning, DatabaseErrorsAreNotTakenForTheDocumentsEnds) {
  makeThreeSentences();
  // The start must be past sentence 1, because prevParagraph answers 0 there without asking the
  // database.
  ASSERT_EQ(m_nav.seekOffset(12), 1);
  // Only the database object is closed; the navigator still holds it, so its lookups run and fail
  // instead of being stopped by the null check.
  m_nav.database()->close();
  int32_t end = 0;
  EXPECT_EQ(m_nav.seekOffset(0), 0);
  EXPECT_EQ(m_nav.seekLast(end), 0);
  // The paragraph steps pass the error on as -1, where the seeks above turn it into 0.
  EXPECT_EQ(m_nav.prevParagraph(), -1);
  EXPECT_EQ(m_nav.nextParagraph(), -1);
  EXPECT_EQ(m_nav.currentId(), 2);
  EXPECT_EQ(m_nav.cursor(), 1);
}

}  // namespace
