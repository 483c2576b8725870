// Reading sentence databases: sentences by id, paragraph starts, offsets and pages, and the
// answers of a closed object and of a file that cannot be queried.
#include "documents/sentencedb/tests/sentence_db_fixture.h"

#include <gmock/gmock.h>

namespace {

class SentenceDbReading : public cSentenceDbFixture {
protected:
  // Six sentences in three paragraphs (ids 1, 4 and 6 start one), 5 to 7 units each.
  void SetUp() override {
    // The object closes at the end of SetUp, so each test starts from a finished file that already
    // has its pages.
    cSentenceDb db;
    ASSERT_TRUE(db.create(kDbPath));
    const struct {
      const char* text;
      bool paragraph;
    } sentences[] = {{"Один.", true}, {"Два.", false}, {"Три.", false},
                     {"Четыре.", true}, {"Пять.", false}, {"Шесть.", true}};
    int32_t id = 1;
    for (const auto& s : sentences)
      ASSERT_TRUE(db.addSentence(id++, s.text, s.paragraph, 0, 0));
  }
};

TEST_F(SentenceDbReading, SentenceByIdFillsTheRecord) {
  cSentenceDb db;
  ASSERT_TRUE(db.open(kDbPath));
  SentenceRecord record;
  EXPECT_EQ(db.sentenceById(4, record), 4);
  // The three sentences before it have 5, 4 and 4 units, which puts the fourth at 13.
  EXPECT_EQ(record.offset, 13);
  EXPECT_TRUE(record.paragraphStart);
  EXPECT_EQ(record.textUtf8, "Четыре.");
  EXPECT_EQ(record.textUtf16, L"Четыре.");
  EXPECT_EQ(db.sentenceById(5, record), 5);
  EXPECT_FALSE(record.paragraphStart);
  // An id with no sentence is not a failure, even a negative one: the answer is 0, and -1 is kept
  // for SQLite errors.
  for (const int32_t missing : {0, 7, -1})
    EXPECT_EQ(db.sentenceById(missing, record), 0) << missing;
}

TEST_F(SentenceDbReading, ParagraphStartsBothWays) {
  // The search leaves out the starting id: 4 begins a paragraph itself, yet gives 1 backwards and
  // 6 forwards. The starting id need not exist, so 0 and 99 search from outside either end, and 0
  // is the answer when nothing lies that way.
  const struct {
    int32_t from;
    bool backwards;
    int32_t found;
  } cases[] = {
      {3, true, 1},  {3, false, 4}, {4, true, 1},  {4, false, 6},
      {1, true, 0},  {6, false, 0}, {0, false, 1}, {99, true, 6},
  };
  cSentenceDb db;
  ASSERT_TRUE(db.open(kDbPath));
  for (const auto& c : cases) {
    SentenceRecord record;
    EXPECT_EQ(db.paragraphStart(c.from, c.backwards, record), c.found)
        << c.from << (c.backwards ? " backwards" : " forwards");
    // The record is filled only when a sentence was found, so its flag means nothing otherwise.
    if (c.found > 0) {
      EXPECT_TRUE(record.paragraphStart);
    }
  }
}

TEST_F(SentenceDbReading, SentenceAtOffsetIsTheLastOneStartingThere) {
  // Offsets: 1 at 0, 2 at 5, 3 at 9, 4 at 13, 5 at 20, 6 at 25; the text ends at 31.
  const struct {
    int32_t offset;
    int32_t found;
  } cases[] = {{0, 1}, {4, 1}, {5, 2}, {12, 3}, {13, 4}, {30, 6}, {100000, 6}, {-1, 0}};
  cSentenceDb db;
  ASSERT_TRUE(db.open(kDbPath));
  // An offset inside a sentence belongs to that sentence, so 4 gives the first and 5 the second.
  // There is no upper limit: 30 and 100000 both give the last one. Only an offset before the first
  // sentence finds nothing.
  for (const auto& c : cases) {
    SentenceRecord record;
    EXPECT_EQ(db.sentenceAtOffset(c.offset, record), c.found) << c.offset;
  }
  SentenceRecord last;
  EXPECT_EQ(db.lastSentence(last), 6);
  EXPECT_EQ(last.offset, 25);
  EXPECT_EQ(last.textUtf16, L"Шесть.");
}

TEST_F(SentenceDbReading, EmptyDocumentHasNoLastSentence) {
  cSentenceDb db;
  ASSERT_TRUE(db.create(kOtherDbPath));
  SentenceRecord record;
  // The database is open but empty, so both lookups answer 0; -1 would mean closed or failed.
  EXPECT_EQ(db.lastSentence(record), 0);
  EXPECT_EQ(db.sentenceAtOffset(0, record), 0);
}

TEST_F(SentenceDbReading, StoredTextThatIsNoUtf8HasNoUtf16Form) {
  // C3 begins a two-byte UTF-8 sequence and has nothing after it. The cast stores the byte
  // unchecked as text, and reading still finds the sentence with its raw bytes, but with no UTF-16
  // form.
  run("UPDATE sentences SET text = CAST(X'C3' AS TEXT) WHERE id = 2");
  cSentenceDb db;
  ASSERT_TRUE(db.open(kDbPath));
  SentenceRecord record;
  EXPECT_EQ(db.sentenceById(2, record), 2);
  EXPECT_EQ(record.textUtf8, "\xC3");
  EXPECT_TRUE(record.textUtf16.empty());
}

TEST_F(SentenceDbReading, PagesByOffsetAndByNumber) {
  // Replaces the single page made at close with three, numbered from 1 in insertion order. The
  // starts lie far beyond the 31 units of text, which does not matter because page queries look
  // only at this table.
  run("DROP TABLE IF EXISTS pages;"
      "CREATE TABLE pages (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, offset INT UNIQUE);"
      "INSERT INTO pages (offset) VALUES (0), (2399), (4793);");
  cSentenceDb db;
  ASSERT_TRUE(db.open(kDbPath));
  const struct {
    int32_t offset;
    int32_t page;
    int32_t start;
  } byOffset[] = {{0, 1, 0}, {2398, 1, 0}, {2399, 2, 2399}, {4792, 2, 2399}, {99999, 3, 4793}};
  for (const auto& c : byOffset) {
    int32_t page = -1;
    int32_t start = -1;
    int32_t count = -1;
    EXPECT_EQ(db.pageOfOffset(c.offset, page, start, count), 1) << c.offset;
    EXPECT_EQ(page, c.page) << c.offset;
    EXPECT_EQ(start, c.start) << c.offset;
    EXPECT_EQ(count, 3) << c.offset;
  }
  const struct {
    int32_t page;
    int answer;
    int32_t start;  // -1: left as it was
  } byNumber[] = {{1, 1, 0}, {3, 1, 4793}, {4, 0, -1}, {0, 0, -1}};
  for (const auto& c : byNumber) {
    int32_t start = -1;
    int32_t count = -1;
    // Pages 4 and 0 do not exist: the start keeps its -1, but the count is still filled because it
    // is read first.
    EXPECT_EQ(db.offsetOfPage(c.page, start, count), c.answer) << c.page;
    EXPECT_EQ(start, c.start) << c.page;
    EXPECT_EQ(count, 3) << c.page;
  }
  int32_t page = -1;
  int32_t start = -1;
  int32_t count = -1;
  // No page starts at or before -5, so the page number is left alone while the count still
  // arrives.
  EXPECT_EQ(db.pageOfOffset(-5, page, start, count), 0);
  EXPECT_EQ(page, -1);
  EXPECT_EQ(count, 3);
}

TEST_F(SentenceDbReading, ClosedObjectAnswersWithoutAFile) {
  cSentenceDb db;
  SentenceRecord record;
  int32_t page = -1;
  int32_t start = -1;
  int32_t count = -1;
  // The answers of a closed object differ: 0 from the lookup by id and the page queries, -1 from
  // the other sentence lookups.
  EXPECT_EQ(db.sentenceById(1, record), 0);
  EXPECT_EQ(db.paragraphStart(1, false, record), -1);
  EXPECT_EQ(db.sentenceAtOffset(0, record), -1);
  EXPECT_EQ(db.lastSentence(record), -1);
  EXPECT_EQ(db.pageOfOffset(0, page, start, count), 0);
  EXPECT_EQ(db.offsetOfPage(1, start, count), 0);
  // A closed object returns before the count is set, whereas an open file without a pages table
  // sets it to 0.
  EXPECT_EQ(count, -1);
  EXPECT_FALSE(db.paginate(nullptr, nullptr, false));
}

TEST_F(SentenceDbReading, QueryFailuresAnswerMinusOne) {
  // There is no sentences table, so each sentence query fails. The pages table exists but lacks
  // the offset column: counting its rows works, and the lookup after it fails, so the page queries
  // answer -1 and not the 0 of a file without pages.
  run("CREATE TABLE metadata (name TEXT, value TEXT);"
      "CREATE TABLE pages (id INTEGER PRIMARY KEY, start INT);",
      kOtherDbPath);
  cSentenceDb db;
  ASSERT_TRUE(db.open(kOtherDbPath));
  SentenceRecord record;
  int32_t page = -1;
  int32_t start = -1;
  int32_t count = -1;
  EXPECT_EQ(db.sentenceById(1, record), -1);
  EXPECT_EQ(db.paragraphStart(1, true, record), -1);
  EXPECT_EQ(db.sentenceAtOffset(0, record), -1);
  EXPECT_EQ(db.lastSentence(record), -1);
  EXPECT_EQ(db.pageOfOffset(0, page, start, count), -1);
  EXPECT_EQ(db.offsetOfPage(1, start, count), -1);
}

}  // namespace
