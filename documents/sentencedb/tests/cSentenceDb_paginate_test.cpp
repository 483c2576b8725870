// Pagination: where pages start for documents of typical shapes, the progress the callback
// sees, and stops and rebuilds that leave whole page tables only.
#include "documents/sentencedb/tests/sentence_db_fixture.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

class SentenceDbPages : public cSentenceDbFixture {
protected:
  // A new database holding the sentences, not yet paginated.
  void fill(cSentenceDb& db, const std::vector<std::string>& sentences) {
    ASSERT_TRUE(db.create(kDbPath));
    // All rows go in under one transaction, committed before returning, so the tests paginate with
    // no transaction of their own open.
    db.statement()->BeginTransaction();
    int32_t id = 0;
    for (const std::string& sentence : sentences) {
      ++id;
      ASSERT_TRUE(db.addSentence(id, sentence, id == 1, 0, 0));
    }
    db.statement()->CommitTransaction();
  }
};

std::string repeat(const std::string& piece, size_t times) {
  std::string text;
  for (size_t i = 0; i < times; ++i)
    text += piece;
  return text;
}

std::vector<std::string> copies(const std::string& sentence, size_t count) {
  return std::vector<std::string>(count, sentence);
}

// A page holds fewer than 2400 units and normally ends at a sentence start: with sentences of 100,
// the one covering 2300 to 2400 already moves to the next page. A sentence too long for a page
// breaks at its last blank before the limit. The first limit is 2400, giving 2399; the next is
// 2399 + 2400 = 4799, where the blank at 4799 itself is too late, giving 4793. Without a blank the
// sentence stays whole, so 3000 units make the next page start at 3000.
TEST_F(SentenceDbPages, PageStartsOfDocumentShapes) {
  // "слово " is six UTF-16 units and eleven bytes: the blanks sit at 6k + 5.
  const struct {
    const char* shape;
    std::vector<std::string> sentences;
    std::vector<std::string> starts;
  } cases[] = {
      {"no sentences", {}, {"0"}},
      {"one short sentence", {"Коротко."}, {"0"}},
      {"a first sentence of 3000 units without a blank", {std::string(3000, 'x'), "Дальше."},
       {"0", "3000"}},
      {"a Cyrillic sentence across 2400 units breaks at a blank", {repeat("слово ", 500)},
       {"0", "2399"}},
      {"a sentence over three pages", {repeat("слово ", 1000)}, {"0", "2399", "4793"}},
      {"sentences of 1000 units start pages at sentence starts", copies(std::string(1000, 'a'), 10),
       {"0", "2000", "4000", "6000", "8000"}},
      {"250 short sentences read in three batches", copies(std::string(100, 'b'), 250),
       {"0", "2300", "4600", "6900", "9200", "11500", "13800", "16100", "18400", "20700",
        "23000"}},
  };
  for (const auto& c : cases) {
    {
      cSentenceDb db;
      fill(db, c.sentences);
      EXPECT_TRUE(db.paginate(nullptr, nullptr, false)) << c.shape;
    }
    EXPECT_THAT(pageStarts(), ElementsAreArray(c.starts)) << c.shape;
    // The pattern selects only the idx_ indexes, which must all be present once pagination is
    // done.
    EXPECT_THAT(rows("SELECT name FROM sqlite_master WHERE type='index' AND name LIKE 'idx_%' ORDER BY name"),
                ElementsAre("idx_offset", "idx_p", "idx_section"))
        << c.shape;
    // A file opened again is paginated from the rows it holds.
    {
      cSentenceDb db;
      ASSERT_TRUE(db.open(kDbPath));
      // The file already has pages, so only a rebuild makes paginate compute them again, this time
      // from stored rows alone.
      EXPECT_TRUE(db.paginate(nullptr, nullptr, true)) << c.shape;
    }
    EXPECT_THAT(pageStarts(), ElementsAreArray(c.starts)) << c.shape << ", opened again";
  }
}

TEST_F(SentenceDbPages, RowsStoredOutOfOrderOrRolledBackArePaginatedAsTheFileHoldsThem) {
  {
    cSentenceDb db;
    ASSERT_TRUE(db.create(kDbPath));
    // Ids 3, 2, 1 at offsets 0, 3000, 6000: the pages follow the ids, not the order stored.
    for (int32_t id = 3; id >= 1; --id)
      ASSERT_TRUE(db.addSentence(id, std::string(3000, 'x'), id == 1, 0, 0));
    ASSERT_TRUE(db.paginate(nullptr, nullptr, false));
  }
  // Read by id, the sentence at 6000 comes first, and those at 3000 and 0 that follow add no page.
  // Reading by offset would have put a start at 3000 as well.
  EXPECT_THAT(pageStarts(), ElementsAre("0", "6000"));
  {
    cSentenceDb db;
    ASSERT_TRUE(db.create(kDbPath));
    db.statement()->BeginTransaction();
    for (int32_t id = 1; id <= 3; ++id)
      ASSERT_TRUE(db.addSentence(id, std::string(1000, 'a'), id == 1, 0, 0));
    // The rollback removes the three rows but not the 3000 units the object has counted, so the
    // next sentence is stored at 3000. Pagination has to use the stored offsets: the first page is
    // still at 0, and the second begins where the first remaining row does.
    db.statement()->ExecuteSql("ROLLBACK;");
    // Ids 4 and 5 at offsets 3000 and 4000.
    for (int32_t id = 4; id <= 5; ++id)
      ASSERT_TRUE(db.addSentence(id, std::string(1000, 'a'), false, 0, 0));
    ASSERT_TRUE(db.paginate(nullptr, nullptr, false));
  }
  EXPECT_THAT(pageStarts(), ElementsAre("0", "3000"));
}

// Records every callback value and answers stop at one chosen call.
struct ProgressLog {
  std::vector<int> values;
  size_t stopAtCall = 0;  // 1-based, 0: never
  static int callback(void* context, int value) {
    auto* self = static_cast<ProgressLog*>(context);
    self->values.push_back(value);
    // The value is recorded before the comparison, so the size is the number of this call. It is
    // at least 1 here, which is why a stopAtCall of 0 never stops.
    return self->values.size() == self->stopAtCall ? 1 : 0;
  }
};

TEST_F(SentenceDbPages, CallbackSeesStartEachNewPercentAndEachPage) {
  ProgressLog progress;
  {
    cSentenceDb db;
    fill(db, copies(std::string(100, 'b'), 250));
    ASSERT_TRUE(db.paginate(&ProgressLog::callback, &progress, false));
  }
  // One call at the start, one for each percent and one for each page: 1 + 100 + 11 = 112 values.
  // The page calls repeat 100.
  std::vector<int> expected = {0};
  for (int percent = 1; percent <= 100; ++percent)
    expected.push_back(percent);
  expected.insert(expected.end(), 11, 100);
  EXPECT_EQ(progress.values, expected);
  EXPECT_EQ(pageStarts().size(), 11u);
}

TEST_F(SentenceDbPages, StopLeavesNoPagesAndCloseStillPaginates) {
  // Call 1 is the start, 2 to 101 the percentages, 102 on the page inserts.
  for (const size_t stopAt : {1u, 2u, 50u, 101u, 102u, 105u, 112u}) {
    ProgressLog progress;
    progress.stopAtCall = stopAt;
    {
      cSentenceDb db;
      fill(db, copies(std::string(100, 'b'), 250));
      EXPECT_FALSE(db.paginate(&ProgressLog::callback, &progress, false)) << stopAt;
      EXPECT_FALSE(hasTable("pages")) << stopAt;
      int32_t page = -1;
      int32_t start = -1;
      int32_t count = -1;
      // The object must also know that the table is gone; otherwise this query would fail with -1.
      EXPECT_EQ(db.pageOfOffset(0, page, start, count), 0) << stopAt;
    }
    // The close at the end of the block paginates without the callback, so the stop does not
    // recur.
    EXPECT_EQ(pageStarts().size(), 11u) << stopAt;
  }
}

TEST_F(SentenceDbPages, StopInsideTheCallersTransactionKeepsItsRows) {
  ProgressLog progress;
  // Call 50 falls among the percentages, while the caller's 250 inserts are still uncommitted.
  progress.stopAtCall = 50;
  cSentenceDb db;
  ASSERT_TRUE(db.create(kDbPath));
  db.statement()->BeginTransaction();
  for (int32_t id = 1; id <= 250; ++id)
    ASSERT_TRUE(db.addSentence(id, std::string(100, 'b'), id == 1, 0, 0));
  EXPECT_FALSE(db.paginate(&ProgressLog::callback, &progress, false));
  // The stop may undo only pagination's own work. The caller's transaction is still usable, so a
  // second run succeeds inside it and the commit stores rows and pages together.
  EXPECT_TRUE(db.paginate(nullptr, nullptr, false));
  db.statement()->CommitTransaction();
  db.close();
  EXPECT_EQ(rows("SELECT COUNT(*) FROM sentences"), std::vector<std::string>{"250"});
  EXPECT_EQ(pageStarts().size(), 11u);
}

TEST_F(SentenceDbPages, ExistingPagesStayUnlessRebuilt) {
  cSentenceDb db;
  fill(db, copies(std::string(1000, 'a'), 3));
  ASSERT_TRUE(db.paginate(nullptr, nullptr, false));
  EXPECT_THAT(pageStarts(), ElementsAre("0", "2000"));
  // Adding sentences does not touch an existing page table, so its two pages are now out of date.
  for (int32_t id = 4; id <= 6; ++id)
    ASSERT_TRUE(db.addSentence(id, std::string(1000, 'a'), false, 0, 0));

  ProgressLog untouched;
  EXPECT_TRUE(db.paginate(&ProgressLog::callback, &untouched, false));
  // When the pages are kept, the callback is not called at all, not even for the start.
  EXPECT_TRUE(untouched.values.empty());
  EXPECT_THAT(pageStarts(), ElementsAre("0", "2000"));

  ProgressLog stopped;
  stopped.stopAtCall = 3;
  EXPECT_FALSE(db.paginate(&ProgressLog::callback, &stopped, true));
  // A stopped rebuild keeps the old pages, unlike a stopped first run, which leaves none.
  EXPECT_THAT(pageStarts(), ElementsAre("0", "2000"));
  int32_t page = -1;
  int32_t start = -1;
  int32_t count = -1;
  EXPECT_EQ(db.pageOfOffset(4500, page, start, count), 1);
  // Queries go on using the old table, so 4500 counts two pages; after the full rebuild it lies on
  // page 3 of 3.
  EXPECT_EQ(count, 2);

  EXPECT_TRUE(db.paginate(nullptr, nullptr, true));
  EXPECT_THAT(pageStarts(), ElementsAre("0", "2000", "4000"));
  EXPECT_EQ(db.pageOfOffset(4500, page, start, count), 1);
  EXPECT_EQ(page, 3);
  EXPECT_EQ(count, 3);
}

}  // namespace
