// The position questions of the document book: the next or previous sentence and paragraph,
// the end of the document and the start of a page, each on a document opened for the answer.
#include "sound/docread/tests/docread_fixture.h"

using namespace docread_test;

namespace {

// Offsets 0, 5, 10 (a paragraph), 15; the text ends at 21.
const std::vector<Sentence> kDocument = {{"Раз. ", true}, {"Два. "}, {"Три. ", true}, {"Четыре"}};
constexpr const char* kMissing = "/Internal Card/RUNTIME/CONVERTED/missing.db";

class cQueriesTest : public cDocReadTest {
protected:
  cQueriesTest() { writeDocument(kDocument); }
};

}  // namespace

TEST_F(cQueriesTest, SentenceStepsTellWhetherAnotherFollows)
{
  const struct {
    int32_t offset;
    bool forward;
    int result;
    int32_t found;
    bool hasMore;
  } cases[] = {
      {0, true, 1, 5, true},   {7, true, 1, 10, true},  {10, true, 1, 15, false},
      {15, true, 0, -1, false}, {15, false, 1, 10, true}, {5, false, 1, 0, false},
      {2, false, 0, -1, false},
  };
  cSynthFileDb reader;
  for (const auto& c : cases) {
    int32_t found = -1;
    bool hasMore = false;
    EXPECT_EQ(reader.findSentence(kDbPath, c.offset, c.forward, found, hasMore), c.result)
        << c.offset << (c.forward ? " forward" : " backward");
    EXPECT_EQ(found, c.found) << c.offset;
    EXPECT_EQ(hasMore, c.hasMore) << c.offset;
  }
}

TEST_F(cQueriesTest, ParagraphStepsFindParagraphStarts)
{
  const struct {
    int32_t offset;
    bool forward;
    int result;
    int32_t found;
  } cases[] = {
      {0, true, 1, 10}, {7, true, 1, 10}, {12, true, 0, -1}, {16, false, 1, 10}, {12, false, 1, 0},
      {3, false, 0, -1},
  };
  cSynthFileDb reader;
  for (const auto& c : cases) {
    int32_t found = -1;
    EXPECT_EQ(reader.findParagraph(kDbPath, c.offset, c.forward, found), c.result) << c.offset;
    EXPECT_EQ(found, c.found) << c.offset;
  }
}

TEST_F(cQueriesTest, TheEndAndThePagesOfTheDocument)
{
  cSynthFileDb reader;
  EXPECT_EQ(reader.getLastOffset(kDbPath), 21);
  int32_t pageOffset = -1;
  int32_t pageCount = -1;
  EXPECT_EQ(reader.queryPage(kDbPath, 1, pageOffset, pageCount), 1);
  EXPECT_EQ(pageOffset, 0);
  EXPECT_EQ(pageCount, 1);
  EXPECT_EQ(reader.queryPage(kDbPath, 2, pageOffset, pageCount), 0);
}

TEST_F(cQueriesTest, AnUnopenedDocumentAnswersMinusOneEverywhere)
{
  cSynthFileDb reader;
  int32_t found = 7;
  bool hasMore = true;
  int32_t pageOffset = 7;
  int32_t pageCount = 7;
  EXPECT_EQ(reader.findSentence(kMissing, 0, true, found, hasMore), -1);
  EXPECT_EQ(reader.findParagraph(kMissing, 0, true, found), -1);
  EXPECT_EQ(reader.getLastOffset(kMissing), -1);
  EXPECT_EQ(reader.queryPage(kMissing, 1, pageOffset, pageCount), -1);
  EXPECT_EQ(found, 7);
  EXPECT_FALSE(m_root.exists(kMissing));
  // The reader is left closed: the real document still answers afterwards.
  EXPECT_EQ(reader.getLastOffset(kDbPath), 21);
}
