/*
 * Drives the bookmark store against a real SQLite file in a temporary device root and checks its
 * return values, the rows it leaves, its log and its label files. Tests place a simulated reader
 * through m_pos, and the stores follow that position after construction, so stand or a changed
 * folder listing affects the next call. The kinds mp3, doc and daisy share one database but keep
 * separate tables. The constructor's flag decides whether numbers cover the whole folder or a
 * single file.
 */
#include "books/bookmarks/cBkmMp3Doc.h"

#include "app/log/log_paths.h"
#include "app/utils/md5.h"
#include "sound/phrase/cComplexPhrase.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <regex>
#include <string>
#include <vector>

namespace {

const std::string kFolder = "/External Card/Music";
const std::string kBkmFolder = kFolder + "/~bookmarks";
const std::string kDb = kBkmFolder + "/kvra301.2.db";

// A second connection on the folder's database, for looking at what the store wrote and for
// laying down what another player (or a damaged card) left there.
class cProbe {
public:
  // sqlite3_open creates a missing database, so a probe belongs after the store has made its own.
  // EXPECT is used because the ASSERT macros cannot be used in a constructor.
  explicit cProbe(const std::string& hostPath) {
    EXPECT_EQ(sqlite3_open(hostPath.c_str(), &m_db), SQLITE_OK);
  }
  ~cProbe() { sqlite3_close(m_db); }
  cProbe(const cProbe&) = delete;
  cProbe& operator=(const cProbe&) = delete;

  int run(const std::string& sql) { return sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr); }

  // Column 0 of every row, as text.
  std::vector<std::string> rows(const std::string& sql) {
    std::vector<std::string> result;
    sqlite3_stmt* statement = nullptr;
    // The marker matches no expected list, so a broken query or an absent table fails the
    // comparison instead of passing for an empty result.
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
      return {"<error>"};
    while (sqlite3_step(statement) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(statement, 0);
      result.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
    }
    // An unfinalized statement would make sqlite3_close refuse with SQLITE_BUSY, and a read left
    // pending could block a store that writes while the probe is open.
    sqlite3_finalize(statement);
    return result;
  }

private:
  sqlite3* m_db = nullptr;
};

// googletest builds a new fixture for every test, so no database carries over from one to the
// next. The audio files exist just as name, size and index entries in m_pos; the constructor
// creates their folder but not the files.
class cBkmTest : public ::testing::Test {
protected:
  cBkmTest() {
    m_root.makeDir(kFolder);
    m_pos.mediumRoot = "/External Card";
    m_pos.mediumId = "0123456789ABCDEF0123456789ABCDEF";
    m_pos.folderFiles = {{"a.mp3", 1000, 0}, {"b.mp3", 2000, 1}, {"c.mp3", 3000, 2}};
    stand(0, 0);
  }

  // Puts the book in file `index` of the folder at `offset`.
  void stand(size_t index, uint32_t offset, uint32_t fragment = 0) {
    // at() throws on an index outside the listing. The entry is copied, so after folderFiles is
    // replaced a test must call stand again before m_pos.file agrees with it.
    m_pos.hasFile = true;
    m_pos.file = m_pos.folderFiles.at(index);
    m_pos.relativePath = "Music/" + m_pos.file.name;
    m_pos.offset = offset;
    m_pos.fragment = fragment;
  }

  // Sets a bookmark at the place; returns its number, or -100 when setting failed.
  int64_t setAt(cBkmMp3Doc& store, size_t index, uint32_t offset, uint32_t fragment = 0) {
    stand(index, offset, fragment);
    return store.setAtPos() == 1 ? store.bookmarkId() : -100;
  }

  std::string dbHost() const { return m_root.hostPath(kDb); }
  std::string errorLog() const { return m_root.readFile(std::string(kLogsFolder) + "/ERROR.LOG"); }

  cTempDeviceRoot m_root;
  cBkmPosition m_pos;
};

using BkmOpen = cBkmTest;
using BkmSet = cBkmTest;
using BkmSeek = cBkmTest;
using BkmDaisy = cBkmTest;
using BkmValidate = cBkmTest;
using BkmDelete = cBkmTest;
using BkmDamaged = cBkmTest;
using BkmVoiceLabel = cBkmTest;

TEST_F(BkmOpen, FirstUseCreatesTheFolderAndEveryTableButDeleteAllCreatesNothing) {
  cBkmMp3Doc store("mp3", true, m_pos);
  EXPECT_EQ(store.bookmarkId(), 0);
  EXPECT_EQ(store.bookmarksFolder(), kBkmFolder);

  // Must run before count, which creates the folder and the database. Having nothing to delete
  // counts as success.
  EXPECT_EQ(store.deleteAllBookmarks(true), 1);
  EXPECT_FALSE(m_root.exists(kBkmFolder));

  EXPECT_EQ(store.count(), 0);
  ASSERT_TRUE(m_root.exists(kDb));
  cProbe probe(dbHost());
  EXPECT_EQ(probe.rows("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite%' ORDER BY name"),
            (std::vector<std::string>{"daisy_bookmarks2", "daisy_files", "doc_bookmarks", "doc_files",
                                      "mp3_bookmarks", "mp3_files"}));
}

TEST_F(BkmOpen, WithoutACurrentFileEveryOperationFailsBeforeTouchingTheDisk) {
  cLogCapture log;
  // Without a file the database cannot be opened. count reports that as -1, to tell it from the 0
  // of an empty folder, while the other calls return 0.
  m_pos.hasFile = false;
  cBkmMp3Doc store("mp3", true, m_pos);
  std::vector<int64_t> ids;
  EXPECT_EQ(store.count(), -1);
  EXPECT_EQ(store.setAtPos(), 0);
  EXPECT_EQ(store.seek(2, false, 0), 0);
  EXPECT_EQ(store.bkmGetIdList(ids), 0);
  EXPECT_EQ(store.deleteCurrent(), 0);
  EXPECT_TRUE(log.contains("cBkmMp3Doc::_openDb: parent_file_object_ is NULL!"));
  EXPECT_FALSE(m_root.exists(kBkmFolder));
}

TEST_F(BkmSet, NumbersRunAcrossTheFolderForMp3AndPerFileForDocuments) {
  // With true, numbers and counts cover the folder, so the third bookmark gets 3 although it is
  // only the second one in a.mp3.
  cBkmMp3Doc mp3("mp3", true, m_pos);
  EXPECT_EQ(setAt(mp3, 0, 1000), 1);
  EXPECT_EQ(setAt(mp3, 1, 500), 2);
  EXPECT_EQ(setAt(mp3, 0, 2000), 3);
  // A bookmark where one lies already keeps the old one and names it.
  EXPECT_EQ(setAt(mp3, 0, 1000), 1);
  EXPECT_EQ(mp3.count(), 3);

  cBkmMp3Doc doc("doc", false, m_pos);
  // With false, each file numbers for itself: a.mp3 gets 1 and 2, b.mp3 starts at 1 again, and
  // count follows the file the reader stands in.
  EXPECT_EQ(setAt(doc, 0, 10), 1);
  EXPECT_EQ(setAt(doc, 0, 20), 2);
  EXPECT_EQ(setAt(doc, 1, 10), 1);
  EXPECT_EQ(setAt(doc, 1, 10), 1);
  stand(0, 0);
  EXPECT_EQ(doc.count(), 2);

  std::vector<int64_t> ids{99};
  EXPECT_EQ(doc.bkmGetIdList(ids), 1);
  EXPECT_EQ(ids, (std::vector<int64_t>{99, 1, 2}));

  // A per-file MP3 store counts only the current file.
  cBkmMp3Doc perFile("mp3", false, m_pos);
  EXPECT_EQ(perFile.count(), 2);
}

TEST_F(BkmSet, NamesWithQuotesAndCyrillicAreStoredAsGiven) {
  m_pos.folderFiles = {{"O'Brien \"x\"; DROP TABLE mp3_files;--.mp3", 10, 0},
                       {"\xca\xed\xe8\xe3\xe0.mp3", 20, 1}};  // "Книга.mp3"
  // The listing gives Windows-1251 bytes and the table holds UTF-8; bookmarkPath turns the stored
  // name back. The quotes and SQL text in the first name must survive as plain characters, which
  // would fail if names were pasted into statements.
  cBkmMp3Doc store("mp3", true, m_pos);
  EXPECT_EQ(setAt(store, 0, 5), 1);
  EXPECT_EQ(setAt(store, 1, 5), 2);
  stand(0, 0);
  ASSERT_EQ(store.seek(3, false, 0), 1);
  EXPECT_EQ(store.bookmarkPath(), "Music/\xca\xed\xe8\xe3\xe0.mp3");
  cProbe probe(dbHost());
  EXPECT_EQ(probe.rows("SELECT filename FROM mp3_files ORDER BY id"),
            (std::vector<std::string>{"O'Brien \"x\"; DROP TABLE mp3_files;--.mp3", "Книга.mp3"}));
}

TEST_F(BkmSet, AFileWhoseIndexIsHeldByAnotherRowIsNotBookmarked) {
  cBkmMp3Doc store("mp3", true, m_pos);
  ASSERT_EQ(setAt(store, 0, 100), 1);
  // Another player's row holds index 1 under a name this folder lists with a matching size.
  {
    cProbe probe(dbHost());
    ASSERT_EQ(probe.run("INSERT INTO mp3_files (filename, size, dir_index) VALUES ('zz.mp3', 7, 1)"), SQLITE_OK);
  }
  // Listing zz.mp3 with size 7 and index 1 keeps its row through validation. b.mp3 has index 1 too
  // and no row yet, so its own row cannot be added and setting fails.
  m_pos.folderFiles.push_back({"zz.mp3", 7, 1});
  EXPECT_EQ(setAt(store, 1, 100), -100);
  EXPECT_NE(errorLog().find("cBkmMp3Doc::setAtPos"), std::string::npos);
  EXPECT_EQ(store.count(), 1);
}

TEST_F(BkmSet, StoredNumbersAtTheEndsOfTheRangeNeverWrap) {
  cBkmMp3Doc store("mp3", true, m_pos);
  ASSERT_EQ(setAt(store, 0, 100), 1);
  {
    cProbe probe(dbHost());
    // A negative highest number is not continued: the next one is 1, not -6.
    ASSERT_EQ(probe.run("UPDATE mp3_bookmarks SET bookmark_id = -7"), SQLITE_OK);
  }
  EXPECT_EQ(setAt(store, 0, 200), 1);
  {
    cProbe probe(dbHost());
    // The largest signed 64-bit value. Adding 1 would overflow, so the next set fails and the two
    // earlier bookmarks stay.
    ASSERT_EQ(probe.run("UPDATE mp3_bookmarks SET bookmark_id = 9223372036854775807 WHERE bookmark_id = 1"),
              SQLITE_OK);
  }
  EXPECT_EQ(setAt(store, 0, 300), -100);
  EXPECT_EQ(store.count(), 2);
}

// One seek from a file and offset, with its expected result. As the cases show, step 0 goes to the
// previous bookmark, 1 to the next, 2 to the first, 3 to the last and 7 to the one with the given
// number.
struct SeekCase {
  int step;
  // In the folder-wide mp3 store this makes step 0 pass over the nearest earlier bookmark. In the
  // daisy store it makes a step start from the last bookmark found or set.
  bool flag;
  size_t file;
  uint32_t offset;
  int64_t number;
  int found;
  const char* path;
  uint32_t pos;
  int64_t id;
};

TEST_F(BkmSeek, Mp3StepsWalkTheFolderInItsOrder) {
  cBkmMp3Doc store("mp3", true, m_pos);
  // Numbers in the order set: a@500=1, c@100=2, a@100=3, b@700=4.
  ASSERT_EQ(setAt(store, 0, 500), 1);
  ASSERT_EQ(setAt(store, 2, 100), 2);
  ASSERT_EQ(setAt(store, 0, 100), 3);
  ASSERT_EQ(setAt(store, 1, 700), 4);

  // By file index and then offset the order is a@100 (3), a@500 (1), b@700 (4), c@100 (2). From
  // c@100 step 0 gives b@700, or a@500 with the flag. Steps 0 and 1 leave out a bookmark exactly
  // where the reader stands, and step 5 finds nothing even though number 1 exists.
  const SeekCase cases[] = {
      {1, false, 0, 0, 0, 1, "Music/a.mp3", 100, 3},
      {1, false, 0, 100, 0, 1, "Music/a.mp3", 500, 1},
      {1, false, 0, 500, 0, 1, "Music/b.mp3", 700, 4},
      {1, false, 2, 100, 0, 0, "", 0, 0},
      {0, false, 2, 100, 0, 1, "Music/b.mp3", 700, 4},
      {0, true, 2, 100, 0, 1, "Music/a.mp3", 500, 1},
      {0, false, 0, 500, 0, 1, "Music/a.mp3", 100, 3},
      // The only earlier one is skipped: nothing.
      {0, true, 0, 500, 0, 0, "", 0, 0},
      {0, false, 0, 100, 0, 0, "", 0, 0},
      {2, false, 2, 999, 0, 1, "Music/a.mp3", 100, 3},
      {3, false, 0, 0, 0, 1, "Music/c.mp3", 100, 2},
      {7, false, 0, 0, 4, 1, "Music/b.mp3", 700, 4},
      {7, false, 0, 0, 9, 0, "", 0, 0},
      {5, false, 0, 0, 1, 0, "", 0, 0},
  };
  for (const SeekCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "step " << c.step << " flag " << c.flag << " file "
                                    << c.file << " offset " << c.offset);
    // A new store per case keeps a bookmark found earlier from showing up in the checks after a
    // failed seek.
    cBkmMp3Doc fresh("mp3", true, m_pos);
    stand(c.file, c.offset);
    ASSERT_EQ(fresh.seek(c.step, c.flag, c.number), c.found);
    if (!c.found) {
      EXPECT_EQ(fresh.bookmarkId(), 0);
      EXPECT_EQ(fresh.bookmarkPath(), "");
      continue;
    }
    EXPECT_EQ(fresh.bookmarkPath(), c.path);
    EXPECT_EQ(fresh.bookmarkPos(), c.pos);
    EXPECT_EQ(fresh.bookmarkId(), c.id);
  }
}

TEST_F(BkmSeek, DocumentStepsStayInTheCurrentFile) {
  m_pos.folderFiles = {{"a.txt", 10, 0}, {"b.txt", 20, 1}};
  cBkmMp3Doc store("doc", false, m_pos);
  ASSERT_EQ(setAt(store, 0, 300), 1);
  ASSERT_EQ(setAt(store, 0, 100), 2);
  ASSERT_EQ(setAt(store, 1, 200), 1);

  // The flag skips nothing in this store: from 300 the single earlier bookmark at 100 is still
  // found. For step 7, 4294967296 + 2 is cut to 2, and b.txt, whose one bookmark is number 1, has
  // no number 2.
  const SeekCase cases[] = {
      {1, false, 0, 0, 0, 1, "Music/a.txt", 100, 2},
      {1, false, 0, 100, 0, 1, "Music/a.txt", 300, 1},
      {1, false, 0, 300, 0, 0, "", 0, 0},
      {0, true, 0, 300, 0, 1, "Music/a.txt", 100, 2},
      {2, false, 0, 999, 0, 1, "Music/a.txt", 100, 2},
      {3, false, 0, 0, 0, 1, "Music/a.txt", 300, 1},
      {3, false, 1, 0, 0, 1, "Music/b.txt", 200, 1},
      // Numbers repeat across files; only the low 32 bits count.
      {7, false, 0, 0, 1, 1, "Music/a.txt", 300, 1},
      {7, false, 0, 0, (int64_t{1} << 32) | 2, 1, "Music/a.txt", 100, 2},
      {7, false, 1, 0, 2, 0, "", 0, 0},
  };
  for (const SeekCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "step " << c.step << " file " << c.file << " offset " << c.offset);
    cBkmMp3Doc fresh("doc", false, m_pos);
    stand(c.file, c.offset);
    ASSERT_EQ(fresh.seek(c.step, c.flag, c.number), c.found);
    if (!c.found)
      continue;
    EXPECT_EQ(fresh.bookmarkPath(), c.path);
    EXPECT_EQ(fresh.bookmarkPos(), c.pos);
    EXPECT_EQ(fresh.bookmarkId(), c.id);
  }
}

TEST_F(BkmSeek, RowsThatNoBookmarkCanHoldAreRefused) {
  cBkmMp3Doc store("mp3", true, m_pos);
  ASSERT_EQ(setAt(store, 0, 100), 1);
  // A position must fit an unsigned 32-bit value, so -5 and 4294967296, one past the maximum, are
  // refused. So are a number below zero and names that lead out of the folder.
  const char* const hostile[] = {
      "UPDATE mp3_bookmarks SET bookmark_pos = -5",
      "UPDATE mp3_bookmarks SET bookmark_pos = 4294967296",
      "UPDATE mp3_bookmarks SET bookmark_id = -3",
      "UPDATE mp3_files SET filename = '../../Secret/x.mp3'",
      "UPDATE mp3_files SET filename = '..'",
  };
  for (const char* sql : hostile) {
    SCOPED_TRACE(sql);
    // The file keeps its listed name so that validation keeps the row under test.
    m_pos.folderFiles[0].name = "a.mp3";
    {
      cProbe probe(dbHost());
      ASSERT_EQ(probe.run("DELETE FROM mp3_bookmarks; DELETE FROM mp3_files"), SQLITE_OK);
      ASSERT_EQ(probe.run("INSERT INTO mp3_files (id, filename, size, dir_index) VALUES (1, 'a.mp3', 1000, 0)"), SQLITE_OK);
      ASSERT_EQ(probe.run("INSERT INTO mp3_bookmarks VALUES (1, 1, 100)"), SQLITE_OK);
      ASSERT_EQ(probe.run(sql), SQLITE_OK);
      // Read back after the change, so the listing follows the two altered names. With a different
      // name listed, validation would drop the row and the seek would fail for another reason.
      const std::vector<std::string> names = probe.rows("SELECT filename FROM mp3_files");
      m_pos.folderFiles[0].name = names.at(0);
    }
    cBkmMp3Doc fresh("mp3", true, m_pos);
    stand(2, 0);
    EXPECT_EQ(fresh.seek(2, false, 0), 0);
    EXPECT_EQ(fresh.bookmarkPath(), "");
  }
}

TEST_F(BkmDaisy, EveryBookmarkIsANewRowAndStepsCanStartFromTheLastFound) {
  m_pos.folderFiles = {{"book.ncc", 50, 0}};
  cBkmMp3Doc store("daisy", true, m_pos);
  // Unlike mp3 and doc, setting at an occupied place adds a row, so fragment 3 at 400 gets both 1
  // and 2. By fragment and then offset the order is 1@900 (4), 3@400 (1 and 2), 5@100 (3).
  EXPECT_EQ(setAt(store, 0, 400, 3), 1);
  EXPECT_EQ(setAt(store, 0, 400, 3), 2);
  EXPECT_EQ(setAt(store, 0, 100, 5), 3);
  EXPECT_EQ(setAt(store, 0, 900, 1), 4);
  EXPECT_EQ(store.count(), 4);

  stand(0, 0, 3);
  ASSERT_EQ(store.seek(1, false, 0), 1);
  EXPECT_EQ(store.bookmarkFragment(), 3u);
  EXPECT_EQ(store.bookmarkPos(), 400u);
  // From the last found bookmark rather than from where the reader stands.
  stand(0, 0, 9);
  // The start is 3@400, found above, so the next place is 5@100 and the twin at 3@400 is passed
  // over. From the reader in fragment 9 nothing would follow.
  ASSERT_EQ(store.seek(1, true, 0), 1);
  EXPECT_EQ(store.bookmarkFragment(), 5u);
  EXPECT_EQ(store.bookmarkId(), 3);
  ASSERT_EQ(store.seek(0, false, 0), 1);
  EXPECT_EQ(store.bookmarkFragment(), 5u);
  ASSERT_EQ(store.seek(2, false, 0), 1);
  EXPECT_EQ(store.bookmarkId(), 4);
  ASSERT_EQ(store.seek(7, false, 2), 1);
  EXPECT_EQ(store.bookmarkPath(), "Music/book.ncc");
  EXPECT_EQ(store.bookmarkPos(), 400u);
}

TEST_F(BkmDaisy, ABookmarkJustSetIsWhereTheNextSeekFromItStarts) {
  m_pos.folderFiles = {{"book.ncc", 50, 0}};
  cBkmMp3Doc store("daisy", true, m_pos);
  ASSERT_EQ(setAt(store, 0, 0, 2), 1);
  ASSERT_EQ(setAt(store, 0, 500, 3), 2);
  EXPECT_EQ(store.bookmarkFragment(), 3u);
  EXPECT_EQ(store.bookmarkPos(), 500u);
  EXPECT_EQ(store.bookmarkPath(), "Music/book.ncc");

  // The reader has moved on; the previous bookmark counts from the one just set.
  stand(0, 0, 4);
  // Measured from the reader in fragment 4, the previous bookmark would be number 2 in fragment 3;
  // from number 2 itself it is number 1.
  ASSERT_EQ(store.seek(0, true, 0), 1);
  EXPECT_EQ(store.bookmarkId(), 1);
  EXPECT_EQ(store.bookmarkFragment(), 2u);
}

TEST_F(BkmDaisy, TwoBooksInOneFolderGetNumbersThatAreReallyStored) {
  m_pos.folderFiles = {{"one.ncc", 50, 0}, {"two.ncc", 60, 1}};
  cBkmMp3Doc store("daisy", true, m_pos);
  ASSERT_EQ(setAt(store, 0, 10, 1), 1);
  ASSERT_EQ(setAt(store, 0, 20, 1), 2);
  ASSERT_EQ(setAt(store, 0, 30, 1), 3);
  // Book two's own next number (1) belongs to book one: the first free number follows.
  EXPECT_EQ(setAt(store, 1, 40, 2), 4);
  EXPECT_EQ(setAt(store, 1, 50, 2), 5);
  {
    cProbe probe(dbHost());
    // The gap at 2 lies below book one's highest number and is not filled again.
    ASSERT_EQ(probe.run("DELETE FROM daisy_bookmarks2 WHERE bookmark_id = 2"), SQLITE_OK);
  }
  // The file's highest is 3 and 4 is taken by book two: 6.
  EXPECT_EQ(setAt(store, 0, 60, 1), 6);

  cProbe probe(dbHost());
  EXPECT_EQ(probe.rows("SELECT f.filename || ':' || b.bookmark_id || ':' || b.bookmark_pos FROM daisy_bookmarks2 b "
                       "JOIN daisy_files f ON f.id = b.filename_id ORDER BY b.bookmark_id"),
            (std::vector<std::string>{"one.ncc:1:10", "one.ncc:3:30", "two.ncc:4:40", "two.ncc:5:50",
                                      "one.ncc:6:60"}));
}

TEST_F(BkmDaisy, DeletingTheLastBookmarkDeletesTheOneChosenNotTheReadersPlace) {
  m_pos.folderFiles = {{"book.ncc", 50, 0}};
  cBkmMp3Doc store("daisy", true, m_pos);
  ASSERT_EQ(setAt(store, 0, 100, 2), 1);
  ASSERT_EQ(setAt(store, 0, 200, 4), 2);
  stand(0, 0, 0);
  ASSERT_EQ(store.seek(2, false, 0), 1);
  ASSERT_EQ(store.bookmarkId(), 1);
  // The reader has moved on since the bookmark was chosen.
  stand(0, 200, 4);
  // The reader now stands exactly on number 2, so a deletion by place would remove that row
  // instead of number 1.
  EXPECT_EQ(store.deleteLastBookmark(), 1);
  EXPECT_EQ(store.bookmarkId(), 0);
  cProbe probe(dbHost());
  EXPECT_EQ(probe.rows("SELECT bookmark_id FROM daisy_bookmarks2"), (std::vector<std::string>{"2"}));
}

TEST_F(BkmValidate, MissingOrResizedFilesLoseTheirBookmarksAndMovedOnesAreRenumbered) {
  cBkmMp3Doc store("mp3", true, m_pos);
  ASSERT_EQ(setAt(store, 0, 100), 1);
  ASSERT_EQ(setAt(store, 1, 100), 2);
  ASSERT_EQ(setAt(store, 2, 100), 3);

  // a.mp3 is gone, b.mp3 grew, c.mp3 moved to the front.
  m_pos.folderFiles = {{"c.mp3", 3000, 0}, {"b.mp3", 2500, 1}};
  stand(0, 0);
  cLogCapture log;
  // count first validates the rows against the listing. a.mp3 has no entry, b.mp3 is 2500 bytes
  // where 2000 was stored, and c.mp3 still matches by name and size, so its one bookmark is left.
  EXPECT_EQ(store.count(), 1);
  EXPECT_TRUE(log.contains("file a.mp3 not found, remove bookmarks from db"));
  EXPECT_TRUE(log.contains("size of file b.mp3 has been changed (2000->2500), remove bookmarks from db"));
  EXPECT_TRUE(log.contains("Filename c.mp3, filesize 3000: Old dir_index was 2, new one is 0"));
  cProbe probe(dbHost());
  // new_dir_index must be NULL again after the renumbering. Joining a NULL with || would turn the
  // whole text into NULL, hence the ifnull.
  EXPECT_EQ(probe.rows("SELECT filename || ':' || dir_index || ':' || ifnull(new_dir_index, 'NULL') FROM mp3_files"),
            (std::vector<std::string>{"c.mp3:0:NULL"}));
  EXPECT_EQ(probe.rows("SELECT bookmark_id FROM mp3_bookmarks"), (std::vector<std::string>{"3"}));
}

TEST_F(BkmValidate, ARenumberingTheIndexRefusesIsRolledBackAndTheOperationGoesOn) {
  cBkmMp3Doc store("mp3", true, m_pos);
  ASSERT_EQ(setAt(store, 0, 100), 1);
  ASSERT_EQ(setAt(store, 1, 100), 2);
  // The listing gives a.mp3 the index that b.mp3's unchanged row keeps.
  m_pos.folderFiles = {{"a.mp3", 1000, 1}, {"b.mp3", 2000, 1}};
  stand(0, 0);
  // a.mp3 would go from index 0 to 1, which b.mp3 already holds. The refusal undoes the
  // renumbering, both rows stay as they were, and count still answers.
  EXPECT_EQ(store.count(), 2);
  EXPECT_NE(errorLog().find("cBkmMp3Doc::_validateDb"), std::string::npos);
  cProbe probe(dbHost());
  EXPECT_EQ(probe.rows("SELECT filename || ':' || dir_index || ':' || ifnull(new_dir_index, 'NULL') FROM mp3_files ORDER BY id"),
            (std::vector<std::string>{"a.mp3:0:NULL", "b.mp3:1:NULL"}));
}

TEST_F(BkmDelete, ScopeOfDeleteAllFollowsTheStoreAndTheFlag) {
  cBkmMp3Doc perFile("doc", false, m_pos);
  ASSERT_EQ(setAt(perFile, 0, 1), 1);
  ASSERT_EQ(setAt(perFile, 1, 1), 1);
  ASSERT_EQ(setAt(perFile, 2, 1), 1);
  stand(0, 0);
  // In a per-file store false limits deletion to the current file, leaving the bookmarks of b.mp3
  // and c.mp3; true clears the other files too, together with their rows in doc_files.
  EXPECT_EQ(perFile.deleteAllBookmarks(false), 1);
  cProbe probe(dbHost());
  EXPECT_EQ(probe.rows("SELECT count(*) FROM doc_bookmarks"), (std::vector<std::string>{"2"}));
  EXPECT_EQ(perFile.deleteAllBookmarks(true), 1);
  EXPECT_EQ(probe.rows("SELECT count(*) FROM doc_bookmarks"), (std::vector<std::string>{"0"}));
  EXPECT_EQ(probe.rows("SELECT count(*) FROM doc_files"), (std::vector<std::string>{"0"}));

  cBkmMp3Doc folderWide("mp3", true, m_pos);
  ASSERT_EQ(setAt(folderWide, 0, 1), 1);
  ASSERT_EQ(setAt(folderWide, 1, 1), 2);
  // A folder-wide store has no narrower scope, so false clears the bookmarks of both files.
  EXPECT_EQ(folderWide.deleteAllBookmarks(false), 1);
  EXPECT_EQ(probe.rows("SELECT count(*) FROM mp3_bookmarks"), (std::vector<std::string>{"0"}));
}

TEST_F(BkmDelete, CurrentBookmarkDeletionKeepsOrClearsTheNumberByKind) {
  cBkmMp3Doc mp3("mp3", true, m_pos);
  ASSERT_EQ(setAt(mp3, 0, 1), 1);
  ASSERT_EQ(setAt(mp3, 1, 1), 2);
  // The mp3 store marks the deleted bookmark with -1, so a second deletion has no target and
  // returns 0. The doc store below keeps its number 2 after the row is gone.
  EXPECT_EQ(mp3.deleteCurrent(), 1);
  EXPECT_EQ(mp3.bookmarkId(), -1);
  EXPECT_EQ(mp3.deleteCurrent(), 0);
  EXPECT_EQ(mp3.deleteLastBookmark(), 0);
  EXPECT_EQ(mp3.count(), 1);

  cBkmMp3Doc doc("doc", false, m_pos);
  ASSERT_EQ(setAt(doc, 0, 1), 1);
  ASSERT_EQ(setAt(doc, 0, 2), 2);
  EXPECT_EQ(doc.deleteCurrent(), 1);
  EXPECT_EQ(doc.bookmarkId(), 2);
  EXPECT_EQ(doc.count(), 1);
  // The file has no row: nothing to delete.
  stand(2, 0);
  EXPECT_EQ(doc.deleteCurrent(), 0);

  // A copy keeps the number; an assignment copies it without the kind.
  cBkmMp3Doc copy(doc);
  EXPECT_EQ(copy.bookmarkId(), 2);
  mp3 = doc;
  EXPECT_EQ(mp3.bookmarkId(), 2);
}

TEST_F(BkmDamaged, ADamagedFileIsKeptAsideAndReplacedByAnEmptyDatabase) {
  // These bytes do not begin with the SQLite header, so opening finds no database there. They must
  // survive under the .bad name.
  const std::string garbage(4096, 'x');
  m_root.writeFile(kDb, garbage);
  cBkmMp3Doc store("mp3", true, m_pos);
  EXPECT_EQ(setAt(store, 0, 100), 1);
  EXPECT_EQ(m_root.readFile(kDb + ".bad"), garbage);

  m_root.remove(kDb);
  // These 15 characters are the SQLite header string without its closing zero byte, so the file
  // breaks off inside the header.
  m_root.writeFile(kDb, "SQLite format 3");
  EXPECT_EQ(store.count(), 0);
  EXPECT_EQ(m_root.readFile(kDb + ".bad"), garbage);
  // The name .bad is taken by now, so the second file goes to .bad1 and the first keeps its
  // content.
  EXPECT_EQ(m_root.readFile(kDb + ".bad1"), "SQLite format 3");
}

TEST_F(BkmDamaged, ABusyFileFailsTheOperationAndKeepsItsBookmarks) {
  cBkmMp3Doc store("mp3", true, m_pos);
  ASSERT_EQ(setAt(store, 0, 100), 1);
  {
    cProbe holder(dbHost());
    // The exclusive transaction locks the store out of an intact database. The calls must fail
    // without treating the lock as damage, which would move the file to .bad and replace it with
    // an empty one.
    ASSERT_EQ(holder.run("BEGIN EXCLUSIVE"), SQLITE_OK);
    EXPECT_EQ(store.count(), -1);
    EXPECT_EQ(setAt(store, 1, 100), -100);
    ASSERT_EQ(holder.run("COMMIT"), SQLITE_OK);
  }
  EXPECT_FALSE(m_root.exists(kDb + ".bad"));
  EXPECT_EQ(store.count(), 1);
}

// The chunks of a phrase as message ids ("MSGID_" dropped) or "clip:<bytes>".
std::vector<std::string> spoken(const cComplexPhrase& phrase) {
  std::vector<std::string> out;
  for (const cComplexPhrase::PhraseChunk& chunk : phrase.chunks()) {
    if (chunk.isClip()) {
      out.push_back("clip:" + std::string(chunk.clip.begin(), chunk.clip.end()));
      continue;
    }
    const std::string word = chunk.transcript.substr(0, chunk.transcript.find(' '));
    // rfind with start 0 matches at the beginning only, and 6 is the length of the prefix, so a
    // transcript starting with MSGID_NUMBER gives NUMBER.
    out.push_back(word.rfind("MSGID_", 0) == 0 ? word.substr(6) : word);
  }
  return out;
}

TEST_F(BkmVoiceLabel, ALabelBelongsToItsBookmarkWhereverTheBookStands) {
  cBkmMp3Doc store("mp3", true, m_pos);
  EXPECT_EQ(store.voiceLabelPath(), "") << "no bookmark yet";
  ASSERT_EQ(setAt(store, 0, 5000), 1);
  const std::string label = store.voiceLabelPath();
  EXPECT_TRUE(std::regex_match(label, std::regex("/Internal Card/RUNTIME/VOICELABELS/DOCS/[0-9a-f]{32}\\.mp3")))
      << label;
  // The book plays on, or moves to another file: the label stays the bookmark's.
  for (const auto& [file, offset] : {std::pair<size_t, uint32_t>{0, 12000}, {2, 0}}) {
    stand(file, offset);
    EXPECT_EQ(store.voiceLabelPath(), label) << file << " at " << offset;
  }
  EXPECT_EQ(cBkmMp3Doc(store).voiceLabelPath(), label) << "a copy keeps the current bookmark";
  cBkmMp3Doc assigned("mp3", true, m_pos);
  // The assigned store had no bookmark before, so an equal label shows that the bookmark's place
  // travels with the assignment.
  assigned = store;
  EXPECT_EQ(assigned.voiceLabelPath(), label);

  // Other bookmarks have labels of their own: another file, another place, another medium.
  std::vector<std::string> others;
  for (const auto& [file, offset] : {std::pair<size_t, uint32_t>{1, 5000}, {0, 5001}}) {
    ASSERT_GT(setAt(store, file, offset), 1);
    others.push_back(store.voiceLabelPath());
  }
  m_pos.mediumId = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";
  // The database still lies in the same folder, so setting at a.mp3, 5000 finds the existing
  // number 1. The medium id alone changes the label's name.
  ASSERT_EQ(setAt(store, 0, 5000), 1);
  others.push_back(store.voiceLabelPath());
  m_pos.mediumId = "0123456789ABCDEF0123456789ABCDEF";
  for (const std::string& other : others)
    EXPECT_NE(other, label);
  EXPECT_NE(others[0], others[1]);

  // A seek to the bookmark from elsewhere finds its label again.
  stand(2, 100);
  ASSERT_EQ(store.seek(7, false, 1), 1);
  EXPECT_EQ(store.voiceLabelPath(), label);
  // The reader was put at c.mp3, 100, where no bookmark lies, so the one deleted is the one the
  // seek made current.
  ASSERT_EQ(store.deleteCurrent(), 1);
  EXPECT_EQ(store.voiceLabelPath(), "");
  EXPECT_EQ(store.deleteVoiceLabel(), 1);
}

TEST_F(BkmVoiceLabel, TwoDaisyBookmarksAtOnePlaceHaveTwoLabels) {
  cBkmMp3Doc store("daisy", true, m_pos);
  ASSERT_EQ(setAt(store, 0, 800, 4), 1);
  const std::string first = store.voiceLabelPath();
  ASSERT_EQ(setAt(store, 0, 800, 4), 2);
  // File, fragment and offset are equal, so the label's name has to depend on more than the place.
  EXPECT_NE(store.voiceLabelPath(), first);
  ASSERT_EQ(store.seek(7, false, 1), 1);
  EXPECT_EQ(store.voiceLabelPath(), first);
}

TEST_F(BkmVoiceLabel, ALabelNamedByItsPlaceAsBeforeIsStillPlayedAndDeleted) {
  // Labels recorded before they were tied to their bookmark carry the name of the place.
  const std::string older = "/Internal Card/RUNTIME/VOICELABELS/DOCS/" +
                            md5_hex(m_pos.mediumId + "\nMusic/b.mp3\n0\n4000") + ".mp3";
  // The digest covers medium id, path, fragment 0 and offset 4000 on separate lines. They must
  // equal the place of the bookmark set next, or the file would not be found.
  m_root.writeFile(older, "RIFFolder");
  cBkmMp3Doc store("mp3", true, m_pos);
  ASSERT_EQ(setAt(store, 1, 4000), 1);
  stand(0, 9000);
  EXPECT_TRUE(store.hasVoiceLabel());
  cComplexPhrase phrase(0);
  EXPECT_EQ(spoken(store.appendBookmarkName(phrase, true)), (std::vector<std::string>{"clip:RIFFolder"}));

  // A label recorded again goes under the bookmark's own name and is the one heard.
  m_root.writeFile(store.voiceLabelPath(), "RIFFnewer");
  cComplexPhrase again(0);
  // Both files exist now; the older one is used just while the bookmark has no label under its own
  // name.
  EXPECT_EQ(spoken(store.appendBookmarkName(again, false)), (std::vector<std::string>{"clip:RIFFnewer"}));
  // Both have to go: with only the newer one removed, the older recording would be heard again.
  EXPECT_EQ(store.deleteVoiceLabel(), 1);
  EXPECT_FALSE(m_root.exists(older));
  EXPECT_FALSE(m_root.exists(store.voiceLabelPath()));
  EXPECT_FALSE(store.hasVoiceLabel());
}

TEST_F(BkmVoiceLabel, DeletingTheLastBookmarkTakesItsLabel) {
  cBkmMp3Doc store("mp3", true, m_pos);
  // Without a database the label still goes, and nothing is created.
  ASSERT_EQ(setAt(store, 0, 700), 1);
  const std::string label = store.voiceLabelPath();
  m_root.writeFile(label, "ID3");
  m_root.remove(kBkmFolder);
  EXPECT_EQ(store.deleteLastBookmark(), 1);
  EXPECT_FALSE(m_root.exists(label));
  EXPECT_FALSE(m_root.exists(kDb));

  ASSERT_EQ(setAt(store, 0, 700), 1);
  m_root.writeFile(label, "ID3");
  EXPECT_EQ(store.deleteLastBookmark(), 1);
  EXPECT_FALSE(m_root.exists(label));
  EXPECT_EQ(store.count(), 0);
  // A label that cannot be deleted keeps the bookmark.
  ASSERT_EQ(setAt(store, 0, 700), 1);
  m_root.makeDir(label);
  // A folder at the label's path cannot be deleted as a label. The failure leaves the row in
  // place, so a bookmark does not vanish while its label remains.
  EXPECT_EQ(store.deleteLastBookmark(), 0);
  EXPECT_EQ(store.count(), 1);
}

TEST_F(BkmVoiceLabel, TheNameIsTheLabelWhenRecordedElseTheNumber) {
  cBkmMp3Doc store("mp3", true, m_pos);
  for (uint32_t offset : {100u, 200u, 300u})
    ASSERT_GT(setAt(store, 0, offset), 0);
  ASSERT_EQ(store.bookmarkId(), 3);
  {
    cComplexPhrase phrase(0);
    EXPECT_EQ(spoken(store.appendBookmarkName(phrase, true)), (std::vector<std::string>{"NUMBER", "3"}));
  }
  {
    cComplexPhrase phrase(0);
    // With the number turned off and no label recorded there is nothing to say, and the phrase
    // stays empty.
    EXPECT_TRUE(spoken(store.appendBookmarkName(phrase, false)).empty());
  }
  m_root.writeFile(store.voiceLabelPath(), "RIFFlabel");
  // Once a label exists it replaces the number, whichever way the flag is set.
  for (bool sayNumber : {true, false}) {
    cComplexPhrase phrase(0);
    EXPECT_EQ(spoken(store.appendBookmarkName(phrase, sayNumber)), (std::vector<std::string>{"clip:RIFFlabel"}));
  }
  // A folder of that name is no label.
  m_root.remove(store.voiceLabelPath());
  // The path now exists as a folder, so a check for mere existence would take it for a recording.
  m_root.makeDir(store.voiceLabelPath());
  cComplexPhrase phrase(0);
  EXPECT_EQ(spoken(store.appendBookmarkName(phrase, true)), (std::vector<std::string>{"NUMBER", "3"}));
}

}  // namespace
