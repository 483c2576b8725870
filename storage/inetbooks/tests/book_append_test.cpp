/*
 * Appends books through the fixture's storage and checks the result, the stored row, the words
 * said and the title fetch. Where a case needs a book already in the table, it appends it quietly,
 * so that the words heard belong to the append under test. Installed hooks take the place of the
 * web client, which lets a case count the fetches or look at the database from inside one. After a
 * refused append another book is stored, because a transaction left open would show there.
 */
#include "storage/inetbooks/tests/inetbooks_fixture.h"

#include "storage/sqlite/KompexSQLiteDatabase.h"
#include "storage/sqlite/KompexSQLiteException.h"

#include <gmock/gmock.h>

#include <ctime>

namespace {

using inetbooks_test::cInetBooksTest;
using inetbooks_test::kGuid;
using inetbooks_test::kPlaylist;
using spoken_test::Ids;

using BookAppend = cInetBooksTest;

TEST_F(BookAppend, ANewBookIsStoredAndAnnounced)
{
  // Read before the append, so last_accessed must lie between this and the clock afterwards; both
  // are whole seconds, hence the inclusive bounds.
  const int64_t before = std::time(nullptr);
  EXPECT_EQ(m_storage->iBook_Append(record(kGuid, "c1"), eInetBookLibrary, eShelveOnShelf, false), 1);
  EXPECT_EQ(spoken(), (Ids{"APPENDED"}));

  const uint32_t id = static_cast<uint32_t>(m_storage->iBook_GetDatabaseId(kGuid));
  ASSERT_NE(id, 0u);
  // In SQLite a NULL operand makes the whole || chain NULL, so the two columns a new book leaves
  // NULL go through ifnull. In the expected text 77 is the size, 2 the shelve status, and the 1
  // after it the 1-based first fragment.
  EXPECT_EQ(sqlText("SELECT [guid]||'|'||[size]||'|'||[position]||'|'||[name]||'|'||[author]||'|'||"
                    "[booktype]||'|'||[libref]||'|'||[content_id]||'|'||[shelve_status]||'|'||"
                    "[fragment]||'|'||[offset]||'|'||[marked_offline]||'|'||[is_offline]||'|'||"
                    "ifnull([downloaded],'null')||'|'||ifnull([download_info],'null') "
                    "FROM [inet_fav_books] WHERE [id]=?",
                    {id}),
            kGuid + "|77|0|Книга c1|Автор|1|lib|c1|2|1|0|0|0|null|null");
  const int64_t accessed = sqlInt("SELECT [last_accessed] FROM [inet_fav_books]");
  EXPECT_GE(accessed, before);
  EXPECT_LE(accessed, std::time(nullptr));
  // GetLgkContent2 leaves this text alone when it finds no book, so ending up empty shows that the
  // row was read and its NULL download info became "".
  std::string info = "untouched";
  EXPECT_EQ(m_storage->GetLgkContent2(id, info), kPlaylist);
  EXPECT_EQ(info, "");
  EXPECT_EQ(m_storage->iBook_Status("lib", "c1"), eShelveOnShelf);
  EXPECT_TRUE(m_sounds.events().empty());
}

TEST_F(BookAppend, AStoredBookIsReplacedWithItsStateReset)
{
  // The words follow the library content, not the guid: "same guid" replaces the stored row too,
  // yet says APPENDED because no "c2" was stored before.
  struct Case {
    const char* name;
    std::string guid;
    std::string contentId;
    int bookType;
    const char* said;
  };
  // The first book is guid kGuid, content "c1", a library book.
  const Case cases[] = {
      {"same library content", "11111111111111111111111111111111", "c1", eInetBookLibrary,
       "ALREAD_EXIST"},
      {"same guid", kGuid, "c2", eInetBookLibrary, "APPENDED"},
      {"same guid and content", kGuid, "c1", eInetBookLibrary, "ALREAD_EXIST"},
  };
  for (const Case& c : cases) {
    sql("DELETE FROM [inet_fav_books]");
    ASSERT_EQ(m_storage->iBook_Append(record(kGuid, "c1"), eInetBookLibrary, eShelveOnShelf, true), 1);
    const uint32_t first = static_cast<uint32_t>(m_storage->iBook_GetDatabaseId(kGuid));
    // Moves the first book off its starting values (fragment 3, offset 4000 ms, queued, 10 of 20
    // bytes) so that a state carried over would be visible below.
    m_storage->iBook_SavePlayPos(eInetListAll, first, 3, 4000);
    m_storage->iBook_markPersistent(first, true);
    ASSERT_EQ(m_storage->iBook_UpdateIncompleteBook(first, 10, 20, "10,0,"), 1);
    // Reading the words also clears them; this drops whatever the preparation said.
    spoken();

    EXPECT_EQ(m_storage->iBook_Append(record(c.guid, c.contentId), c.bookType, eShelveOnShelf, false), 1)
        << c.name;
    EXPECT_EQ(spoken(), (Ids{c.said})) << c.name;
    EXPECT_EQ(rowCount(), 1) << c.name;
    const uint32_t second = static_cast<uint32_t>(m_storage->iBook_GetDatabaseId(c.guid));
    // A greater id with one row left means the book was stored as a new row, not updated in place,
    // so an id kept from before no longer finds it.
    EXPECT_GT(second, first) << c.name;
    EXPECT_EQ(sqlText("SELECT [fragment]||'/'||[offset]||'/'||[marked_offline]||'/'||"
                      "[marked_offline_order]||'/'||ifnull([downloaded],'null')||'/'||"
                      "ifnull([total_size],'null')||'/'||ifnull([download_info],'null') "
                      "FROM [inet_fav_books]"),
              "1/0/0/0/null/null/null")
        << c.name;
  }
}

TEST_F(BookAppend, OtherBookTypesOfTheSameContentAreKeptApart)
{
  ASSERT_EQ(m_storage->iBook_Append(record(kGuid, "c1"), eInetBookLibrary, eShelveOnShelf, true), 1);
  // Same library content under another guid and type: a stored book gives way only to one of its
  // own type, so both rows remain.
  EXPECT_EQ(m_storage->iBook_Append(record(guidOf(2), "c1"), eInetBookPodcast, eShelveOnShelf, false), 1);
  // The count that chooses the words does not look at the type.
  EXPECT_EQ(spoken(), (Ids{"ALREAD_EXIST"}));
  EXPECT_EQ(rowCount(), 2);
}

TEST_F(BookAppend, AQuietAppendReportsTheCommitWithoutWords)
{
  EXPECT_EQ(m_storage->iBook_Append(record(kGuid, "c1"), eInetBookLibrary, eShelveOnShelf, true), 1);
  EXPECT_EQ(m_storage->iBook_Append(record(kGuid, "c1"), eInetBookLibrary, eShelveOnShelf, true), 1);
  EXPECT_EQ(spoken(), Ids{});
  EXPECT_EQ(rowCount(), 1);
}

TEST_F(BookAppend, APlaylistWithoutFragmentsRollsBackSilently)
{
  const std::string link = "http://h/1.mp3\n";
  // The empty text has no lines, and in the second each line starts with '#', which leaves the
  // link before it empty, even for the URL. The last three hold a good link, so the BOM alone gets
  // them refused.
  const std::string playlists[] = {
      "",
      "#GUID={01234567-89AB-CDEF-0123-456789abcdef}\n#size=100\n#http://h/1.mp3\n",
      "\xEF\xBB\xBF" + link,
      "\xFF\xFE" + link,
      "\xFE\xFF" + link,
  };
  // A stored book with the same guid and content must survive the failed replacement.
  ASSERT_EQ(m_storage->iBook_Append(record(kGuid, "c1"), eInetBookLibrary, eShelveOnShelf, true), 1);
  const int first = m_storage->iBook_GetDatabaseId(kGuid);
  for (const std::string& playlist : playlists) {
    EXPECT_EQ(m_storage->iBook_Append(record(kGuid, "c1", playlist), eInetBookLibrary, eShelveOnShelf,
                                      false),
              0)
        << playlist;
    EXPECT_EQ(m_storage->iBook_Append(record(guidOf(9), "c9", playlist), eInetBookLibrary,
                                      eShelveOnShelf, false),
              0)
        << playlist;
  }
  EXPECT_EQ(spoken(), Ids{});
  EXPECT_TRUE(m_sounds.events().empty());
  EXPECT_EQ(rowCount(), 1);
  // The unchanged id shows that the first row itself survived, not a copy stored again.
  EXPECT_EQ(m_storage->iBook_GetDatabaseId(kGuid), first);
  EXPECT_EQ(m_storage->iBook_GetDatabaseId(guidOf(9)), 0);
  // No transaction was left open.
  EXPECT_EQ(m_storage->iBook_Append(record(guidOf(3), "c3"), eInetBookLibrary, eShelveOnShelf, true), 1);
  EXPECT_EQ(rowCount(), 2);
}

TEST_F(BookAppend, TheTitleIsFetchedAfterTheCommit)
{
  struct Call {
    std::string url;
    std::string path;
    // COUNT(*) is never negative, so -1 stands apart from a real answer of 0.
    int64_t rowsSeenByAnotherConnection = -1;
    bool writeLockFree = false;
  };
  std::vector<Call> calls;
  const std::string dbHostPath = m_root.hostPath(RUNTIME_DB_PATH);
  inetbook_hooks().install({[&](const std::string& url, const std::string& path) {
    Call call{url, path};
    // A second connection is needed here: the storage's own would see its rows even before the
    // commit, while this one counts 1 only once they are committed.
    Kompex::SQLiteDatabase other(dbHostPath, 2, nullptr);
    Kompex::SQLiteStatement statement(&other);
    call.rowsSeenByAnotherConnection = statement.QueryInt64(
        "SELECT COUNT(*) FROM [inet_fav_books] WHERE [guid]='" + kGuid + "'", -1);
    try {
      // BEGIN IMMEDIATE asks for the write lock at once and throws if another connection holds it,
      // so success shows that a long download would not block other writers.
      statement.ExecuteSql("BEGIN IMMEDIATE;");
      statement.ExecuteSql("ROLLBACK;");
      call.writeLockFree = true;
    } catch (const Kompex::SQLiteException&) {
    }
    calls.push_back(call);
    return 1;
  }});
  InetBookRecord book = record(kGuid, "c1");
  book.titleUrl = "http://titles.example/t.mp3";
  EXPECT_EQ(m_storage->iBook_Append(book, eInetBookLibrary, eShelveOnShelf, false), 1);

  // Stops the test here when nothing was fetched, since calls[0] below would otherwise index an
  // empty vector.
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].url, "http://titles.example/t.mp3");
  EXPECT_EQ(calls[0].path, "/Internal Card/RUNTIME/CACHE_AUDIO_TITLES/" + kGuid + ".mp3");
  EXPECT_EQ(calls[0].rowsSeenByAnotherConnection, 1);
  EXPECT_TRUE(calls[0].writeLockFree);
  EXPECT_EQ(spoken(), (Ids{"APPENDED"}));
}

TEST_F(BookAppend, NoTitleIsFetchedWithoutAUrlAWellFormedGuidOrAWebClient)
{
  int calls = 0;
  inetbook_hooks().install({[&](const std::string&, const std::string&) {
    ++calls;
    return 0;
  }});
  // The first has 31 characters and the next two have 33, so their length rules them out; the last
  // has 32 and fails only on its Z.
  const std::string malformed[] = {
      "0123456789ABCDEF0123456789abcde",
      "0123456789ABCDEF0123456789abcdeff",
      "../../../../Windows/registry.ini/",
      "0123456789ABCDEF0123456789abcdeZ",
  };
  int number = 0;
  for (const std::string& guid : malformed) {
    // Each book gets its own content id, m1 to m4, so none replaces another; with the two appended
    // later that makes the 6 rows at the end.
    InetBookRecord book = record(guid, "m" + std::to_string(++number));
    book.titleUrl = "http://titles.example/t.mp3";
    EXPECT_EQ(m_storage->iBook_Append(book, eInetBookLibrary, eShelveOnShelf, true), 1) << guid;
  }
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(m_log.contains("names no title file"));

  // The counting hook is still installed and the guid is valid, so only the missing URL keeps the
  // count at 0.
  EXPECT_EQ(m_storage->iBook_Append(record(kGuid, "c1"), eInetBookLibrary, eShelveOnShelf, true), 1);
  EXPECT_EQ(calls, 0);

  inetbook_hooks().install({});
  InetBookRecord book = record(guidOf(5), "c5");
  book.titleUrl = "http://titles.example/t.mp3";
  EXPECT_EQ(m_storage->iBook_Append(book, eInetBookLibrary, eShelveOnShelf, true), 1);
  EXPECT_TRUE(m_log.contains("no web client"));
  EXPECT_EQ(rowCount(), 6);
}

TEST_F(BookAppend, AFailedTitleDownloadKeepsTheBook)
{
  // A result of 0 is a failed transfer; the book is already committed by then, so the append still
  // returns 1.
  inetbook_hooks().install({[](const std::string&, const std::string&) { return 0; }});
  InetBookRecord book = record(kGuid, "c1");
  book.titleUrl = "http://titles.example/missing.mp3";
  EXPECT_EQ(m_storage->iBook_Append(book, eInetBookLibrary, eShelveOnShelf, false), 1);
  EXPECT_EQ(spoken(), (Ids{"APPENDED"}));
  EXPECT_EQ(rowCount(), 1);
}

TEST_F(BookAppend, ADatabaseFailureRollsBackAndSaysSo)
{
  ASSERT_EQ(m_storage->iBook_Append(record(kGuid, "c1"), eInetBookLibrary, eShelveOnShelf, true), 1);
  // The trigger refuses only "c2", so the books before and after it pass through the same table.
  // RAISE(ABORT) undoes the failing statement but leaves the transaction open, so the storage has
  // to roll back itself.
  sql("CREATE TRIGGER [refuse_books] BEFORE INSERT ON [inet_fav_books] WHEN NEW.[content_id]='c2' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  int calls = 0;
  inetbook_hooks().install({[&](const std::string&, const std::string&) {
    ++calls;
    return 1;
  }});
  InetBookRecord book = record(guidOf(2), "c2");
  // With a URL and a working hook in place, zero calls can only come from the failed append
  // skipping the fetch.
  book.titleUrl = "http://titles.example/t.mp3";
  EXPECT_EQ(m_storage->iBook_Append(book, eInetBookLibrary, eShelveOnShelf, false), 0);
  EXPECT_THAT(m_sounds.events(), testing::ElementsAre("say MSGID_DB_ERROR"));
  EXPECT_EQ(spoken(), Ids{});
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(rowCount(), 1);
  EXPECT_THAT(errorLog(), testing::HasSubstr("dbInternetBookStorage::iBook_Append"));
  EXPECT_THAT(errorLog(), testing::HasSubstr("refused"));
  // The connection is usable afterwards: no transaction was left open.
  EXPECT_EQ(m_storage->iBook_Append(record(guidOf(3), "c3"), eInetBookLibrary, eShelveOnShelf, true), 1);
  EXPECT_EQ(rowCount(), 2);
}

}  // namespace
