/*
 * Breaks the database under a working storage object and checks that each operation returns a
 * harmless value, writes a log entry and speaks one error message per failed statement. Reads are
 * tested against a dropped table, writes against triggers that refuse changes, and the book list
 * against a missing settings table. Tables of operations drive the first two tests, so a new
 * storage method can be covered by adding an entry with its log name and neutral value.
 */
#include "storage/inetbooks/tests/inetbooks_fixture.h"

#include <gmock/gmock.h>

#include <functional>

namespace {

using inetbooks_test::cInetBooksTest;
using testing::HasSubstr;

// Starts each test with one book on the shelf that is queued for offline use, so the operations
// have a real row to act on before anything is broken.
class BookFailures : public cInetBooksTest {
protected:
  // Runs after the base constructor, which must already have opened the storage.
  BookFailures()
  {
    m_id = appendOnShelf(1);
    m_storage->iBook_markPersistent(m_id, true);
  }
  // Database id of that one book.
  uint32_t m_id = 0;
};

// One operation on a broken table: what it gives back and the name it is logged under.
struct Operation {
  // The part of the log entry after the class name. It can differ from the method called:
  // iBook_GetInfo is logged as iBook_GetInfo_.
  const char* name;
  // Widens each result to int64_t, so that counts, flags and sizes fit one table.
  std::function<int64_t(dbInternetBookStorage&, uint32_t id)> call;
  // Mostly 0, but iBook_count gives -1, which sets a failure apart from an empty shelf, and the
  // next queue order gives 1, the same as for an empty queue.
  int64_t neutral;
};

TEST_F(BookFailures, ReadsGiveTheNeutralValueLogAndSaySo)
{
  const Operation operations[] = {
      {"iBook_count", [](dbInternetBookStorage& s, uint32_t) { return s.iBook_count(); }, -1},
      {"iBook_Status", [](dbInternetBookStorage& s, uint32_t) { return s.iBook_Status("lib", "c1"); }, 0},
      {"iBook_GetDatabaseId",
       [](dbInternetBookStorage& s, uint32_t) { return s.iBook_GetDatabaseId(guidOf(1)); }, 0},
      {"iBook_canMarkPersistent",
       [](dbInternetBookStorage& s, uint32_t id) { return s.iBook_canMarkPersistent(id); }, 0},
      {"iBook_canUnmarkPersistent",
       [](dbInternetBookStorage& s, uint32_t id) { return s.iBook_canUnmarkPersistent(id); }, 0},
      {"iBook_isCompletelyDownloaded",
       [](dbInternetBookStorage& s, uint32_t id) { return s.iBook_isCompletelyDownloaded(id); }, 0},
      {"iBook_getNextMarkedOfflineOrder",
       [](dbInternetBookStorage& s, uint32_t) { return s.iBook_getNextMarkedOfflineOrder(); }, 1},
      {"_GetFullDownloadedSize",
       [](dbInternetBookStorage& s, uint32_t) { return s._GetFullDownloadedSize(eInetBookLibrary); }, 0},
      {"iBook_GetInfo_",
       [](dbInternetBookStorage& s, uint32_t id) {
         InetBookInfo info;
         return s.iBook_GetInfo(id, info);
       },
       0},
      {"GetLgkContent2",
       [](dbInternetBookStorage& s, uint32_t id) {
         std::string info = "kept";
         return static_cast<int64_t>(s.GetLgkContent2(id, info).size() + (info == "kept" ? 0 : 100));
       },
       0},
      {"GetLgkContent2ByLibrefAndContentId",
       [](dbInternetBookStorage& s, uint32_t) {
         std::string info = "kept";
         return static_cast<int64_t>(s.GetLgkContent2ByLibrefAndContentId("lib", "c1", info).size() +
                                     (info == "kept" ? 0 : 100));
       },
       0},
      {"iBook_GetAll",
       [](dbInternetBookStorage& s, uint32_t) {
         // The list starts with two entries, so the sum is 0 only if the call returns false and
         // also empties the list. The other list reads below use the same trick.
         std::vector<InetBookShelfEntry> shelf(2);
         return static_cast<int64_t>(s.iBook_GetAll("lib", eInetBookLibrary, shelf) + shelf.size());
       },
       0},
      {"iBook_GetAll",
       [](dbInternetBookStorage& s, uint32_t) {
         std::vector<InetBookCacheEntry> cache(2);
         return static_cast<int64_t>(s.iBook_GetAll(cache) + cache.size());
       },
       0},
      {"iBook_GetAll",
       [](dbInternetBookStorage& s, uint32_t) {
         std::vector<InetBookDownloadEntry> downloads(2);
         return static_cast<int64_t>(s.iBook_GetAll(downloads) + downloads.size());
       },
       0},
      {"iBook_getCleanableList",
       [](dbInternetBookStorage& s, uint32_t) {
         std::vector<InetBookCacheEntry> cache(2);
         return static_cast<int64_t>(s.iBook_getCleanableList(cache) + cache.size());
       },
       0},
      {"iBook_GetIds",
       [](dbInternetBookStorage& s, uint32_t) {
         // Starts at 5 so that the sum is 0 only when the last id is reset as well.
         uint32_t last = 5;
         return static_cast<int64_t>(s.iBook_GetIds(eInetListAll, last).size() + last);
       },
       0},
  };
  // Dropped only now, because the fixture's book needs the table first.
  sql("DROP TABLE [inet_fav_books]");
  for (const Operation& operation : operations) {
    // Cleared for each operation, so the check below sees exactly one message from this call.
    m_sounds.clear();
    EXPECT_EQ(operation.call(*m_storage, m_id), operation.neutral) << operation.name;
    EXPECT_THAT(m_sounds.events(), testing::ElementsAre("say MSGID_DB_ERROR")) << operation.name;
    EXPECT_THAT(errorLog(), HasSubstr(std::string("dbInternetBookStorage::") + operation.name))
        << operation.name;
  }
  EXPECT_THAT(errorLog(), HasSubstr("no such table: inet_fav_books"));

  // Kept out of the table because it reports to the other log and in another format.
  m_sounds.clear();
  std::vector<InetBookIncompleteEntry> entries(1);
  EXPECT_EQ(m_storage->iBook_GetIncompleteList(entries), 0);
  EXPECT_TRUE(entries.empty());
  EXPECT_THAT(m_sounds.events(), testing::ElementsAre("say MSGID_DB_ERROR"));
  EXPECT_TRUE(m_log.contains("dbInternetBookStorage::iBook_GetIncompleteList(1556): exception occured: file: "));
}

// The void methods return 0 from their lambdas, so for them only the message and the log entry
// count.
TEST_F(BookFailures, WritesLogAndSaySo)
{
  const Operation operations[] = {
      {"iBook_UpdateStatus",
       [](dbInternetBookStorage& s, uint32_t) { return s.iBook_UpdateStatus("lib", "c1", 3); }, 0},
      {"iBook_UpdateIncompleteBook",
       [](dbInternetBookStorage& s, uint32_t id) { return s.iBook_UpdateIncompleteBook(id, 1, 2, "1,"); },
       0},
      {"iBook_Delete", [](dbInternetBookStorage& s, uint32_t) { return s.iBook_Delete("lib", "c1"); }, 0},
      {"iBook_MarkForDelete",
       [](dbInternetBookStorage& s, uint32_t id) {
         s.iBook_MarkForDelete(id);
         return 0;
       },
       0},
      {"iBook_CleanDownloadInfo",
       [](dbInternetBookStorage& s, uint32_t id) {
         s.iBook_CleanDownloadInfo(id);
         return 0;
       },
       0},
      {"iBook_SetOffline",
       [](dbInternetBookStorage& s, uint32_t id) {
         s.iBook_SetOffline(id);
         return 0;
       },
       0},
      {"iBook_markPersistent",
       [](dbInternetBookStorage& s, uint32_t id) {
         s.iBook_markPersistent(id, false);
         return 0;
       },
       0},
  };
  // Every change of the table is refused, as a full or damaged card would.
  for (const char* event : {"UPDATE", "DELETE"})
    sql(std::string("CREATE TRIGGER [refuse_") + event + "] BEFORE " + event +
        " ON [inet_fav_books] BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // SQLite runs these triggers once for each affected row, so every operation has to match the
  // fixture's book; a statement that hits no row would succeed without a word.
  for (const Operation& operation : operations) {
    m_sounds.clear();
    m_log.clear();
    EXPECT_EQ(operation.call(*m_storage, m_id), operation.neutral) << operation.name;
    EXPECT_THAT(m_sounds.events(), testing::ElementsAre("say MSGID_DB_ERROR")) << operation.name;
    EXPECT_TRUE(m_log.contains(std::string("dbInternetBookStorage::") + operation.name +
                               " exception: file: "))
        << operation.name;
  }
  // Still on the shelf, marked and not downloaded: none of the refused writes got through. A
  // status update to 3 would show as a leading 3.
  EXPECT_EQ(stateOf(m_id), "2/1/0");

  // The position is written to the book and to the settings; each failure is said.
  m_sounds.clear();
  // The update trigger is still in place, so both writes fail. Two messages show that the second
  // is tried even after the first is refused.
  sql("CREATE TRIGGER [refuse_settings] BEFORE INSERT ON [settings] BEGIN SELECT RAISE(ABORT, 'refused'); END");
  m_storage->iBook_SavePlayPos(eInetListAll, m_id, 2, 3);
  EXPECT_THAT(m_sounds.events(), testing::ElementsAre("say MSGID_DB_ERROR", "say MSGID_DB_ERROR"));
  EXPECT_TRUE(m_log.contains("dbInternetBookStorage::iBook_SavePlayPos exception: file: "));
}

// Moving only the settings table away lets the book query succeed and the following lookup of the
// last played id fail. The caller keeps a usable list with last set to 0, and one message is
// spoken.
TEST_F(BookFailures, ABookListReadBeforeTheLastIdFailsKeepsItsEntries)
{
  sql("ALTER TABLE [settings] RENAME TO [settings_aside]");
  uint32_t last = 5;
  const std::vector<InetBookPosition> ids = m_storage->iBook_GetIds(eInetListAll, last);
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(ids[0].id, m_id);
  EXPECT_EQ(last, 0u);
  EXPECT_THAT(m_sounds.events(), testing::ElementsAre("say MSGID_DB_ERROR"));
  EXPECT_THAT(errorLog(), HasSubstr("dbInternetBookStorage::iBook_GetIds"));
}

}  // namespace
