// Creating, opening, reopening and closing sentence databases: the file layout, the files
// that are refused, and a close that cannot paginate.
#include "documents/sentencedb/tests/sentence_db_fixture.h"

#include "storage/sqlite/KompexSQLiteException.h"
#include "testsupport/cLogCapture.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;

namespace {

class SentenceDbFiles : public cSentenceDbFixture {};

// The pages table is missing while the new database is open and appears when the object leaves its
// block, since closing paginates. Even a document without sentences gets one page, at offset 0.
TEST_F(SentenceDbFiles, CreateLaysOutTheTablesAndCloseAddsTheFirstPage) {
  {
    cSentenceDb db;
    ASSERT_TRUE(db.create(kDbPath));
    EXPECT_TRUE(db.isOpen());
    EXPECT_EQ(db.path(), kDbPath);
    EXPECT_FALSE(hasTable("pages"));
  }
  EXPECT_THAT(rows("SELECT name FROM pragma_table_info('sentences')"),
              ElementsAre("id", "text", "p", "section", "section_depth", "offset"));
  EXPECT_THAT(rows("SELECT name FROM pragma_table_info('metadata')"), ElementsAre("name", "value"));
  // Indexes that SQLite makes by itself for UNIQUE and PRIMARY KEY have no SQL text, so this
  // condition leaves them out.
  EXPECT_THAT(rows("SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL "
                   "ORDER BY name"),
              ElementsAre("idx_offset", "idx_p", "idx_section", "offset"));
  EXPECT_THAT(rows("SELECT name FROM pragma_table_info('pages')"), ElementsAre("id", "offset"));
  EXPECT_THAT(pageStarts(), ElementsAre("0"));
}

TEST_F(SentenceDbFiles, CreateReplacesTheFileThatWasThere) {
  const std::vector<std::string> oldFiles = {
      "not a database at all",
      "",
  };
  // Each round writes over the previous database, so create meets first plain text and then an
  // empty file.
  for (const std::string& bytes : oldFiles) {
    m_root.writeFile(kDbPath, bytes);
    cSentenceDb db;
    ASSERT_TRUE(db.create(kDbPath)) << bytes;
    EXPECT_TRUE(db.addSentence(1, "Новый.", true, 0, 0));
  }
  {
    // This time the old file is a real database with one sentence, and none of it may remain.
    cSentenceDb db;
    ASSERT_TRUE(db.create(kDbPath));
  }
  EXPECT_TRUE(rows("SELECT text FROM sentences").empty());
}

TEST_F(SentenceDbFiles, CreateRefusesWhatItCannotReplace) {
  m_root.makeDir("/Internal Card/RUNTIME/CONVERTED/folder.db");
  // The folder part is 33 characters and the extension 3, so 228 letters make 264, above the limit
  // of 260.
  const std::string longPath = "/Internal Card/RUNTIME/CONVERTED/" + std::string(228, 'a') + ".db";
  ASSERT_EQ(longPath.size(), 264u);
  const struct {
    std::string path;
    const char* why;
  } cases[] = {
      {longPath, "longer than 260 characters"},
      {"/Internal Card/RUNTIME/CONVERTED/folder.db", "a folder cannot be deleted"},
      {"/Internal Card/RUNTIME/MISSING/doc.db", "no folder to create it in"},
  };
  for (const auto& c : cases) {
    cSentenceDb db;
    // Another database is open first, to show that a refused create also closes it and clears the
    // path and the statement.
    ASSERT_TRUE(db.create(kOtherDbPath));
    EXPECT_FALSE(db.create(c.path)) << c.why;
    EXPECT_FALSE(db.isOpen()) << c.why;
    EXPECT_EQ(db.path(), "") << c.why;
    EXPECT_EQ(db.statement(), nullptr) << c.why;
  }
}

TEST_F(SentenceDbFiles, OpenRefusesFilesThatAreNoDatabase) {
  m_root.writeFile("/Internal Card/RUNTIME/CONVERTED/text.db", std::string(4096, 'x'));
  const char* const refused[] = {
      "/Internal Card/RUNTIME/CONVERTED/missing.db",
      "/Internal Card/RUNTIME/CONVERTED/text.db",
      "/Internal Card/RUNTIME/CONVERTED",
  };
  for (const char* path : refused) {
    cSentenceDb db;
    EXPECT_FALSE(db.open(path)) << path;
    EXPECT_FALSE(db.isOpen()) << path;
    EXPECT_EQ(db.path(), "") << path;
  }
  // Refusing a file must not change its bytes.
  EXPECT_EQ(m_root.readFile("/Internal Card/RUNTIME/CONVERTED/text.db"), std::string(4096, 'x'));
}

TEST_F(SentenceDbFiles, OpenRefusesEveryFileWhileATextConverterIsMissing) {
  {
    cSentenceDb db;
    ASSERT_TRUE(db.create(kDbPath));
  }
  // A name iconv does not know, so each conversion that uses it has no descriptor. UTF-16LE is one
  // side of all three conversions, which is why replacing it disables them all.
  const char* const kUnknown = "NO-SUCH-CHARSET";
  const struct {
    const char* missing;
    sSentenceDbCharsets charsets;
    bool toCp1251;  // whether that conversion still works
    bool utf8Ways;  // whether both UTF-8 conversions still work
  } cases[] = {
      {"to Windows-1251", {kUnknown, "UTF-16LE", "UTF-8"}, false, true},
      {"UTF-8 both ways", {"cp1251", "UTF-16LE", kUnknown}, true, false},
      {"all three", {"cp1251", kUnknown, "UTF-8"}, false, false},
  };
  for (const auto& c : cases) {
    cSentenceDb db(c.charsets);
    // Create succeeds even with a conversion missing; only open insists on all three. The file it
    // leaves open is the one the refused open must close.
    ASSERT_TRUE(db.create(kOtherDbPath)) << c.missing;
    EXPECT_FALSE(db.open(kDbPath)) << c.missing;
    EXPECT_FALSE(db.isOpen()) << c.missing << ": the other file is closed too";
    // A missing conversion gives nothing; the others go on working.
    std::string cp1251;
    EXPECT_EQ(db.toCp1251(L"a", cp1251), c.toCp1251) << c.missing;
    EXPECT_EQ(db.toUtf8(L"a"), c.utf8Ways ? "a" : "") << c.missing;
    EXPECT_EQ(db.toUtf16("a"), c.utf8Ways ? L"a" : L"") << c.missing;
  }
  cSentenceDb db;
  EXPECT_TRUE(db.open(kDbPath)) << "with all three converters the same file opens";
}

TEST_F(SentenceDbFiles, OpeningTheSamePathKeepsTheConnectionAndAnotherPathClosesIt) {
  { cSentenceDb other; ASSERT_TRUE(other.create(kOtherDbPath)); }
  cSentenceDb db;
  ASSERT_TRUE(db.create(kDbPath));
  ASSERT_TRUE(db.addSentence(1, "Первое.", true, 0, 0));
  // Kept to compare after the second open: the same pointer means the connection was not replaced.
  Kompex::SQLiteStatement* const statement = db.statement();
  // A transaction left open shows which connection a query runs on.
  statement->BeginTransaction();
  // Written inside the open transaction, so until the commit only this connection can see sentence
  // 2. Finding it after open shows that the connection was kept.
  ASSERT_TRUE(db.addSentence(2, "Второе.", false, 0, 0));

  EXPECT_TRUE(db.open(kDbPath));
  EXPECT_EQ(db.statement(), statement);
  SentenceRecord record;
  EXPECT_EQ(db.sentenceById(2, record), 2);
  // The running offset goes on from the first connection's rows.
  ASSERT_TRUE(db.addSentence(3, "Третье.", false, 0, 0));
  EXPECT_EQ(db.sentenceById(3, record), 3);
  // The two earlier sentences have seven UTF-16 units each, so the third starts at 14.
  EXPECT_EQ(record.offset, 14);
  statement->CommitTransaction();

  // Opening another path closes the first file, which paginates it; the single page start checked
  // below comes from that close.
  EXPECT_TRUE(db.open(kOtherDbPath));
  EXPECT_EQ(db.path(), kOtherDbPath);
  // The other file is open and holds no sentences, so the answer is 0 and not -1.
  EXPECT_EQ(db.sentenceById(1, record), 0);
  EXPECT_THAT(rows("SELECT id FROM sentences ORDER BY id"), ElementsAre("1", "2", "3"));
  EXPECT_THAT(pageStarts(), ElementsAre("0"));
}

TEST_F(SentenceDbFiles, OpenKnowsWhetherTheFileHasPages) {
  { cSentenceDb db; ASSERT_TRUE(db.create(kDbPath)); }
  // Closing the new database has already added the table, so it is dropped to get a file without
  // pages.
  run("DROP TABLE pages");
  int32_t page = -1;
  int32_t start = -1;
  int32_t count = -1;
  {
    // The missing table is noticed at open, and the page query answers 0 instead of failing.
    // Leaving this block closes the file and adds the table again, which the second open below has
    // to notice.
    cSentenceDb db;
    ASSERT_TRUE(db.open(kDbPath));
    EXPECT_EQ(db.pageOfOffset(0, page, start, count), 0);
    EXPECT_EQ(count, 0);
  }
  cSentenceDb db;
  ASSERT_TRUE(db.open(kDbPath));
  EXPECT_EQ(db.pageOfOffset(0, page, start, count), 1);
  EXPECT_EQ(count, 1);
}

class SentenceDbClose : public cSentenceDbFixture {
protected:
  // Sentences that cannot be read to the end: the view fails on its 150th row, in the second
  // batch of the scan.
  void layFailingSentences() {
    // SQLite raises an integer overflow for abs() of the smallest 64-bit integer, and the CASE
    // reaches it only for id 150. The rows before it read normally. Each sentence is 12 units
    // long, so row i starts at (i - 1) * 12.
    run("CREATE TABLE rows (id INT PRIMARY KEY, text TEXT, offset INT);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
        "INSERT INTO rows SELECT i, 'Предложение.', (i - 1) * 12 FROM n;"
        "CREATE VIEW sentences AS SELECT id, text, CASE WHEN id = 150 "
        "THEN abs(-9223372036854775807 - 1) ELSE offset END AS offset FROM rows;"
        "CREATE TABLE metadata (name TEXT, value TEXT, UNIQUE (name));");
  }
};

TEST_F(SentenceDbClose, ReadErrorDuringPaginationLeavesTheFileUnpaginated) {
  layFailingSentences();
  cLogCapture log;
  {
    cSentenceDb db;
    ASSERT_TRUE(db.open(kDbPath));
    // A direct call passes the exception on and leaves the database open, while close catches the
    // same failure, logs it and still closes.
    EXPECT_THROW(db.paginate(nullptr, nullptr, false), Kompex::SQLiteException);
    EXPECT_TRUE(db.isOpen());
    EXPECT_NO_THROW(db.close());
    EXPECT_FALSE(db.isOpen());
  }
  EXPECT_TRUE(log.contains("cSentenceDb::close"));
  EXPECT_TRUE(log.contains("pagination raised exception"));
  // The failed attempts must leave no table behind: one with too few pages would be taken for
  // finished pagination by a later open.
  EXPECT_FALSE(hasTable("pages"));

  // Once the file reads again, the next open and close paginates it.
  run("DROP VIEW sentences;"
      "CREATE VIEW sentences AS SELECT id, text, offset FROM rows;");
  {
    cSentenceDb db;
    ASSERT_TRUE(db.open(kDbPath));
  }
  // Sentence 200 covers 2388 to 2400 and would reach the 2400-unit limit, so it starts page 2. The
  // remaining 1212 units fit on that page.
  EXPECT_THAT(pageStarts(), ElementsAre("0", "2388"));
}

TEST_F(SentenceDbClose, DestructorSurvivesAPaginationThatRaises) {
  layFailingSentences();
  // The object is destroyed inside the macro's block. Destructors are noexcept by default, so an
  // exception leaving this one would end the whole program and not just fail the test.
  EXPECT_NO_THROW({
    cSentenceDb db;
    ASSERT_TRUE(db.open(kDbPath));
  });
  EXPECT_FALSE(hasTable("pages"));
}

TEST_F(SentenceDbClose, FileWithoutSentencesGetsNoPagesTable) {
  // With only the metadata table the file still opens, but there is no sentences table to scan:
  // paginate answers false, and the close that follows adds nothing either.
  run("CREATE TABLE metadata (name TEXT, value TEXT, UNIQUE (name));");
  {
    cSentenceDb db;
    ASSERT_TRUE(db.open(kDbPath));
    EXPECT_FALSE(db.paginate(nullptr, nullptr, false));
  }
  EXPECT_FALSE(hasTable("pages"));
}

}  // namespace
