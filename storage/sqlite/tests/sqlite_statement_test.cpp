// The SQLite access layer over a real SQLite: what raises, with which description, and what
// comes back as a value instead.
#include "storage/sqlite/KompexSQLiteDatabase.h"
#include "storage/sqlite/KompexSQLiteException.h"
#include "storage/sqlite/KompexSQLiteStatement.h"
#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/cerr_capture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using Kompex::SQLiteDatabase;
using Kompex::SQLiteException;
using Kompex::SQLiteStatement;

namespace {

// SQLite's open flags: read-write is 2 and create is 4, together 6. With 2 alone a missing file
// makes the open fail.
constexpr int kCreate = 6;
constexpr int kMustExist = 2;

// Gives a test its own in-memory database with two rows: row 1 has a value in each column, row 2
// has NULL in b and c. Column a is UNIQUE, so inserting 1 or 2 again is the handy way to make a
// step fail.
class SqliteLayer : public ::testing::Test {
protected:
  void SetUp() override {
    SQLiteStatement setup(&m_db);
    setup.ExecuteSql("CREATE TABLE t (a INTEGER UNIQUE, b TEXT, c BLOB)");
    setup.ExecuteSql("INSERT INTO t VALUES (1, 'one', x'00ff'), (2, NULL, NULL)");
  }

  SQLiteDatabase m_db{":memory:", kCreate, nullptr};
};

// The description of the exception `action` raises, or "<none>".
std::string raisedDescription(const std::function<void()>& action) {
  // Just the layer's own exception is caught; another type would pass through and fail the test.
  try {
    action();
  } catch (const SQLiteException& e) {
    return e.GetErrorDescription();
  }
  return "<none>";
}

TEST_F(SqliteLayer, FailuresRaiseTheirDescriptions) {
  struct Case {
    const char* name;
    std::function<void(SQLiteStatement&)> action;
    std::string description;
  };
  const Case cases[] = {
      {"blank text", [](SQLiteStatement& s) { s.Prepare("   "); },
       "Prepare() SQL statement failed"},
      {"comment only", [](SQLiteStatement& s) { s.Prepare("-- nothing here"); },
       "Prepare() SQL statement failed"},
      {"syntax error", [](SQLiteStatement& s) { s.Prepare("SELEC 1"); },
       "near \"SELEC\": syntax error"},
      {"getter without statement", [](SQLiteStatement& s) { s.GetColumnInt(0); },
       "empty statement pointer"},
      {"column -1",
       [](SQLiteStatement& s) {
         // No row is fetched, since the column check needs a prepared statement and nothing more.
         s.Prepare("SELECT a, b FROM t");
         s.GetColumnInt(-1);
       },
       "GetColumnInt() column number does not exists"},
      {"column equal to count",
       [](SQLiteStatement& s) {
         // Two columns make 0 and 1 valid, so 2 is the first index past the end.
         s.Prepare("SELECT a, b FROM t");
         s.FetchRow();
         s.GetColumnString(2);
       },
       "GetColumnString() column number does not exists"},
      {"int64 getter out of range",
       [](SQLiteStatement& s) {
         s.Prepare("SELECT a FROM t");
         s.GetColumnInt64(1);
       },
       "GetColumnInt64() column number does not exists"},
      {"blob getter out of range",
       [](SQLiteStatement& s) {
         s.Prepare("SELECT c FROM t");
         s.GetColumnBlob(3);
       },
       "GetColumnBlob() column number does not exists"},
      {"bytes getter out of range",
       [](SQLiteStatement& s) {
         s.Prepare("SELECT c FROM t");
         s.GetColumnBytes(-5);
       },
       "GetColumnBytes() column number does not exists"},
      {"FetchRow without statement", [](SQLiteStatement& s) { s.FetchRow(); },
       "FetchRow() SQLITE_MISUSE"},
      {"FetchRow on SQLITE_ERROR",
       [](SQLiteStatement& s) {
         // The lowest 64-bit integer has no positive counterpart, as the highest is
         // 9223372036854775807. The text compiles, and the error comes up when the statement runs.
         s.Prepare("SELECT abs(-9223372036854775808)");
         s.FetchRow();
       },
       "integer overflow"},
      {"Step on a constraint",
       [](SQLiteStatement& s) {
         s.Prepare("INSERT INTO t (a) VALUES (1)");
         s.Step();
       },
       "UNIQUE constraint failed: t.a"},
      {"ExecuteSql on a constraint",
       [](SQLiteStatement& s) { s.ExecuteSql("INSERT INTO t (a) VALUES (2)"); },
       "UNIQUE constraint failed: t.a"},
      {"bind out of range",
       [](SQLiteStatement& s) {
         // The single parameter has index 1, so 2 does not exist.
         s.Prepare("SELECT ?");
         s.BindInt(2, 1);
       },
       "column index out of range"},
      {"no such table", [](SQLiteStatement& s) { s.QueryInt("SELECT x FROM nowhere", 0); },
       "no such table: nowhere"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new statement per case: several actions raise with a statement still prepared, and the
    // destructor frees it before the next case.
    SQLiteStatement statement(&m_db);
    EXPECT_EQ(raisedDescription([&] { c.action(statement); }), c.description);
  }
}

TEST_F(SqliteLayer, FetchRowEndsRowsOnResultsThatStepRaises) {
  SQLiteStatement statement(&m_db);
  // The value 1 is already taken, so SQLite refuses the row. FetchRow reports this as false, and
  // the count stays at the fixture's 2.
  statement.Prepare("INSERT INTO t (a) VALUES (1)");
  EXPECT_FALSE(statement.FetchRow());
  statement.Finalize();
  EXPECT_EQ(statement.QueryInt("SELECT count(*) FROM t", -1), 2);
}

TEST(SqliteLayerNoDatabase, NullOrClosedDatabaseRaisesBeforeSqlite) {
  SQLiteStatement none(nullptr);
  EXPECT_EQ(raisedDescription([&] { none.Prepare("SELECT 1"); }), "database pointer invalid");
  // A default-constructed database has a null handle. QueryInt raises for it rather than returning
  // its default, which stands for a missing row and not for a failure.
  SQLiteDatabase closed;
  SQLiteStatement onClosed(&closed);
  EXPECT_EQ(raisedDescription([&] { onClosed.QueryInt("SELECT 1", 0); }),
            "database pointer invalid");
}

TEST_F(SqliteLayer, ValuesOfNullsMissingRowsAndTypes) {
  SQLiteStatement s(&m_db);
  // Row 2 holds NULL in b and c, which reads as an empty text, 0, a null pointer and 0 bytes
  // depending on the getter.
  s.Prepare("SELECT a, b, c FROM t WHERE a = 2");
  ASSERT_TRUE(s.FetchRow());
  EXPECT_EQ(s.GetColumnString(1), "");
  EXPECT_EQ(s.GetColumnInt(1), 0);
  EXPECT_EQ(s.GetColumnBlob(2), nullptr);
  EXPECT_EQ(s.GetColumnBytes(2), 0);
  EXPECT_FALSE(s.FetchRow());
  s.Finalize();

  s.Prepare("SELECT c FROM t WHERE a = 1");
  ASSERT_TRUE(s.FetchRow());
  // The blob begins with a zero byte, so a length of 2 shows that the size does not come from a
  // terminator. The assertion also guards the two reads below, which must happen before Finalize
  // ends the pointer's validity.
  ASSERT_EQ(s.GetColumnBytes(0), 2);
  const auto* blob = static_cast<const unsigned char*>(s.GetColumnBlob(0));
  EXPECT_EQ(blob[0], 0x00);
  EXPECT_EQ(blob[1], 0xff);
  s.Finalize();

  EXPECT_EQ(s.QueryInt("SELECT a FROM t WHERE a = 99", 42), 42);
  EXPECT_EQ(s.QueryString("SELECT b FROM t WHERE a = 99", "fallback"), "fallback");
  EXPECT_EQ(s.QueryString(std::string("SELECT b FROM t WHERE a = 1"), "x"), "one");
  // The value is above 2147483647, the highest a 32-bit int can hold.
  EXPECT_EQ(s.QueryInt64("SELECT 5000000000", 0), 5000000000LL);
  EXPECT_EQ(s.QueryInt64("SELECT 1 WHERE 0", -7), -7);
}

TEST_F(SqliteLayer, BoundTextWithQuotesAndZeroBytesRoundTrips) {
  SQLiteStatement s(&m_db);
  // The length is given because the plain constructor would stop at the zero byte: 31 characters
  // before it, the zero and the 4 of "tail" make 36.
  const std::string text = std::string("it's \"quoted\"; DROP TABLE t; --\0tail", 36);
  s.Prepare("INSERT INTO t (a, b) VALUES (?, ?)");
  s.BindInt(1, 10);
  s.BindText(2, text);
  s.StepAndFinalize();
  s.Prepare("SELECT b FROM t WHERE a = ?");
  s.BindInt64(1, 10);
  ASSERT_TRUE(s.FetchRow());
  EXPECT_EQ(s.GetColumnString(0), text);
  s.Finalize();
  // Two fixture rows and the new one make 3; the DROP TABLE inside the bound text was stored as
  // data and not run.
  EXPECT_EQ(s.QueryInt("SELECT count(*) FROM t", 0), 3);
}

// One prepared insert serves many rows; a failed row leaves it usable for the next.
TEST_F(SqliteLayer, ResetRunsThePreparedStatementAgain) {
  SQLiteStatement insert(&m_db);
  insert.Prepare("INSERT INTO t (a, b) VALUES (?, ?)");
  // The third value collides with the fixture's row 1, and 12 comes after it to show that the
  // statement still works.
  for (const int a : {10, 11, 1, 12}) {
    insert.BindInt(1, a);
    // The joined string is gone once this line ends, before Step runs, so the test depends on
    // BindText having SQLite copy it.
    insert.BindText(2, "row " + std::to_string(a));
    if (a == 1) {
      EXPECT_EQ(raisedDescription([&] { insert.Step(); }), "UNIQUE constraint failed: t.a");
      // Reset repeats the failed step's code, hence not 0, yet leaves the statement ready to run.
      EXPECT_NE(insert.Reset(), 0);
      continue;
    }
    EXPECT_FALSE(insert.Step());
    EXPECT_EQ(insert.Reset(), 0);
  }
  insert.Finalize();
  SQLiteStatement s(&m_db);
  EXPECT_EQ(s.QueryString("SELECT group_concat(b, ',') FROM t WHERE a >= 10", ""), "row 10,row 11,row 12");
  EXPECT_EQ(s.QueryString("SELECT b FROM t WHERE a = 1", ""), "one");
}

TEST(SqliteFormat, FormatSqlQuotesAndEscapes) {
  struct Case {
    std::string produced;
    std::string expected;
  };
  // %Q adds the outer quotes and turns a null pointer into the bare word NULL, while %q just
  // doubles the quotes inside. Arguments pass through a variadic call unconverted, so their types
  // must match the format, as 4ULL does for %llu.
  const Case cases[] = {
      {SQLiteStatement::FormatSql("%Q", "it's"), "'it''s'"},
      {SQLiteStatement::FormatSql("%Q", static_cast<const char*>(nullptr)), "NULL"},
      {SQLiteStatement::FormatSql("[%q]", "a'b"), "[a''b]"},
      {SQLiteStatement::FormatSql("%s|%d|%i|%u|%llu", "x", -1, 2, 3u, 4ULL), "x|-1|2|3|4"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.produced, c.expected);
}

TEST(SqliteException, ReportTextAndOrigin) {
  const SQLiteException plain("f", 7, "x");
  EXPECT_EQ(plain.GetReport(), "file: f\nline: 7\nerror: x\n");
  const SQLiteException copy(plain);
  EXPECT_EQ(copy.GetReport(), plain.GetReport());
  {
    cCerrCapture captured;
    plain.print();
    EXPECT_EQ(captured.text(), "file: f\nline: 7\nerror: x\n");
  }

  SQLiteStatement statement(nullptr);
  try {
    statement.Prepare("SELECT 1");
    FAIL() << "no exception";
  } catch (const SQLiteException& e) {
    EXPECT_EQ(e.GetFilename(), "KompexSQLiteStatement");
    // The exact line is left open, so that edits to the statement source do not break the test.
    EXPECT_GT(e.GetLineNumber(), 0);
    EXPECT_EQ(e.GetReport(), "file: KompexSQLiteStatement\nline: " +
                                 std::to_string(e.GetLineNumber()) +
                                 "\nerror: database pointer invalid\n");
  }
}

TEST(SqliteDatabaseFile, OpenCloseTransactionsAndBusy) {
  cTempDeviceRoot root;
  const std::string path = root.hostPath("/Internal Card/RUNTIME/layer.db");

  try {
    SQLiteDatabase missing(path, kMustExist, nullptr);
    FAIL() << "opened a missing file without the create flag";
  } catch (const SQLiteException& e) {
    EXPECT_EQ(e.GetFilename(), "KompexSQLiteDatabase");
    EXPECT_EQ(e.GetErrorDescription(), "unable to open database file");
  }
  // The failed open must not leave an empty file behind.
  EXPECT_FALSE(root.exists("/Internal Card/RUNTIME/layer.db"));

  SQLiteDatabase writer(path, kCreate, nullptr);
  EXPECT_EQ(writer.GetDatabaseFilename(), path);
  SQLiteStatement w(&writer);
  w.ExecuteSql("CREATE TABLE t (a INTEGER)");
  w.BeginTransaction();
  w.ExecuteSql("INSERT INTO t VALUES (1)");

  SQLiteDatabase reader(path, kMustExist, nullptr);
  SQLiteStatement r(&reader);
  // The second connection does not see the uncommitted row. A default of -1 tells a count of 0
  // from no row at all.
  EXPECT_EQ(r.QueryInt("SELECT count(*) FROM t", -1), 0);
  // QueryInt has finalized its statement, so the reader holds no lock that could make this commit
  // fail as busy.
  w.CommitTransaction();
  EXPECT_EQ(r.QueryInt("SELECT count(*) FROM t", -1), 1);

  // An exclusive transaction shuts the other connection out. Prepare still succeeds there, and the
  // lock is met at the first step; the layer sets no busy timeout, so it raises without waiting.
  w.ExecuteSql("BEGIN EXCLUSIVE");
  r.Prepare("SELECT count(*) FROM t");
  EXPECT_EQ(raisedDescription([&] { r.FetchRow(); }), "FetchRow() SQLITE_BUSY");
  r.Finalize();
  w.CommitTransaction();

  // A prepared statement blocks closing even if it was not stepped. The refused Close keeps the
  // handle, so a second Close works after Finalize.
  r.Prepare("SELECT a FROM t");
  EXPECT_EQ(raisedDescription([&] { reader.Close(); }),
            "unable to close due to unfinalized statements or unfinished backups");
  r.Finalize();
  reader.Close();
  EXPECT_EQ(reader.GetDatabaseHandle(), nullptr);
  EXPECT_EQ(reader.GetDatabaseFilename(), "");
}

TEST(SqliteDatabaseFile, DestroyingWithAPreparedStatementDoesNotThrow) {
  auto db = std::make_unique<SQLiteDatabase>(":memory:", kCreate, nullptr);
  SQLiteStatement statement(db.get());
  statement.Prepare("SELECT 1");
  // Close raises inside the destructor, which catches it and turns to sqlite3_close_v2. From here
  // on the statement's database pointer refers to a destroyed object, and Finalize may still be
  // called because it uses the statement handle alone.
  EXPECT_NO_THROW(db.reset());
  // The statement's own finalize releases the connection SQLite kept for it.
  EXPECT_EQ(statement.Finalize(), 0);
}

TEST_F(SqliteLayer, PreparingAgainReplacesTheStatement) {
  SQLiteStatement s(&m_db);
  s.Prepare("SELECT a FROM t ORDER BY a");
  s.Prepare("SELECT b FROM t WHERE a = 1");
  ASSERT_TRUE(s.FetchRow());
  EXPECT_EQ(s.GetColumnString(0), "one");
  s.Finalize();
  // Closing would raise if the first statement were still prepared, so this shows that the second
  // Prepare finalized it.
  EXPECT_NO_THROW(m_db.Close());
}

}  // namespace
