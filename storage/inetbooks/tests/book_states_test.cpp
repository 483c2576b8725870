/*
 * Follows books through their shelf, offline and download states and checks what each storage
 * query reports along the way. Changes go in through the storage methods or, for combinations set
 * up directly, through SQL; the results are read back through the storage and from the table. The
 * helpers condense several answers into one short string, so that a state can be checked in a
 * single line. stateOf gives shelf status, offline mark and downloaded flag, as in "2/1/0" for a
 * shelved book waiting for download.
 */
#include "storage/inetbooks/tests/inetbooks_fixture.h"

#include "app/text/text_format.h"

#include <gmock/gmock.h>

namespace {

using inetbooks_test::cInetBooksTest;
using testing::ElementsAre;

using BookStates = cInetBooksTest;

// The answers of the three state questions as "mark/unmark/complete".
std::string questions(dbInternetBookStorage& storage, uint32_t id)
{
  // At most one of the three is 1 in the states tested here: "1/0/0" streamed, "0/1/0" queued,
  // "0/0/1" downloaded.
  return std::to_string(storage.iBook_canMarkPersistent(id)) + "/" +
         std::to_string(storage.iBook_canUnmarkPersistent(id)) + "/" +
         std::to_string(storage.iBook_isCompletelyDownloaded(id));
}

// The ids of the three reader lists, as "all|offline|downloaded".
std::string lists(dbInternetBookStorage& storage)
{
  std::string out;
  for (int kind : {eInetListAll, eInetListOffline, eInetListDownloaded}) {
    uint32_t last = 0;
    // The bar is written even when a list is empty, so three empty lists give "||" and each
    // position keeps its meaning.
    if (kind != eInetListAll) out += "|";
    std::string ids;
    for (const InetBookPosition& p : storage.iBook_GetIds(kind, last))
      ids += (ids.empty() ? "" : ",") + std::to_string(p.id);
    out += ids;
  }
  return out;
}

std::vector<uint32_t> incomplete(dbInternetBookStorage& storage)
{
  std::vector<InetBookIncompleteEntry> entries;
  // The 1 means that the read succeeded and is not a count; an empty queue returns it too.
  EXPECT_EQ(storage.iBook_GetIncompleteList(entries), 1);
  std::vector<uint32_t> ids;
  for (const InetBookIncompleteEntry& e : entries) ids.push_back(e.id);
  return ids;
}

// The steps build on each other, each starting from the state the previous one left.
TEST_F(BookStates, ABookMovesThroughTheShelfStates)
{
  const uint32_t id = appendOnShelf(1);
  const std::string n = std::to_string(id);
  EXPECT_EQ(stateOf(id), "2/0/0");
  EXPECT_EQ(questions(*m_storage, id), "1/0/0");
  EXPECT_EQ(lists(*m_storage), n + "||");
  EXPECT_EQ(m_storage->iBook_count(), 1);

  // Queued for offline use.
  m_storage->iBook_markPersistent(id, true);
  EXPECT_EQ(stateOf(id), "2/1/0");
  EXPECT_EQ(questions(*m_storage, id), "0/1/0");
  EXPECT_EQ(lists(*m_storage), n + "|" + n + "|");
  EXPECT_THAT(incomplete(*m_storage), ElementsAre(id));

  // Back to streamed.
  m_storage->iBook_markPersistent(id, false);
  EXPECT_EQ(stateOf(id), "2/0/0");
  // Unmarking also gives up the place in the download queue.
  EXPECT_EQ(sqlInt("SELECT [marked_offline_order] FROM [inet_fav_books]"), 0);
  EXPECT_EQ(questions(*m_storage, id), "1/0/0");
  EXPECT_TRUE(incomplete(*m_storage).empty());

  // Queued again, then downloaded.
  m_storage->iBook_markPersistent(id, true);
  m_storage->iBook_SetOffline(id);
  EXPECT_EQ(stateOf(id), "2/1/1");
  // Once downloaded, the book can be neither marked nor unmarked, and it moves from the offline
  // list to the downloaded list.
  EXPECT_EQ(questions(*m_storage, id), "0/0/1");
  EXPECT_EQ(lists(*m_storage), n + "||" + n);
  EXPECT_TRUE(incomplete(*m_storage).empty());

  // Marked for removal: off every list and out of the count.
  m_storage->iBook_MarkForDelete(id);
  // Only the status changes. Both flags survive, which is why putting the book back on the shelf
  // below restores "2/1/1" without a new download.
  EXPECT_EQ(stateOf(id), "3/1/1");
  EXPECT_EQ(m_storage->iBook_Status("lib", "c1"), eShelveToRemove);
  // Even the question about a complete download is answered no, because the book is off the shelf.
  EXPECT_EQ(questions(*m_storage, id), "0/0/0");
  EXPECT_EQ(lists(*m_storage), "||");
  EXPECT_EQ(m_storage->iBook_count(), 0);

  // The DAISY Online client puts it back, then returns it.
  EXPECT_EQ(m_storage->iBook_UpdateStatus("lib", "c1", eShelveOnShelf), 1);
  EXPECT_EQ(stateOf(id), "2/1/1");
  EXPECT_EQ(m_storage->iBook_Delete("lib", "c1"), 1);
  EXPECT_EQ(stateOf(id), "<none>");
  EXPECT_EQ(m_storage->iBook_Status("lib", "c1"), 0);
  EXPECT_TRUE(m_sounds.events().empty());
}

// Of the five books, numbers 2, 3 and 4 count: one to be issued and two on the shelf, the podcast
// included. Those with no status or marked for removal do not.
TEST_F(BookStates, TheCountTakesBooksToBeIssuedAndOnTheShelf)
{
  EXPECT_EQ(m_storage->iBook_count(), 0);
  appendOnShelf(1, eInetBookLibrary, eShelveNone);
  appendOnShelf(2, eInetBookLibrary, eShelveToIssue);
  appendOnShelf(3, eInetBookLibrary, eShelveOnShelf);
  appendOnShelf(4, eInetBookPodcast, eShelveOnShelf);
  appendOnShelf(5, eInetBookLibrary, eShelveToRemove);
  EXPECT_EQ(m_storage->iBook_count(), 3);
  EXPECT_EQ(m_storage->iBook_Status("lib", "c2"), eShelveToIssue);
  // Library and content id must both match; otherwise the status is 0.
  EXPECT_EQ(m_storage->iBook_Status("lib", "nothing"), 0);
  EXPECT_EQ(m_storage->iBook_Status("other", "c2"), 0);
}

TEST_F(BookStates, QuestionsOnBooksOffTheShelfAreAllNo)
{
  for (int status : {eShelveNone, eShelveToIssue, eShelveToRemove}) {
    // Empties the table so that the flag updates below touch only the new book.
    sql("DELETE FROM [inet_fav_books]");
    const uint32_t id = appendOnShelf(1, eInetBookLibrary, status);
    EXPECT_EQ(questions(*m_storage, id), "0/0/0") << status;
    // The flags are set directly in the table, which shows that the status alone is enough to make
    // the answers no.
    sql("UPDATE [inet_fav_books] SET [marked_offline]=1");
    EXPECT_EQ(questions(*m_storage, id), "0/0/0") << status;
    sql("UPDATE [inet_fav_books] SET [is_offline]=1");
    EXPECT_EQ(questions(*m_storage, id), "0/0/0") << status;
    EXPECT_TRUE(incomplete(*m_storage).empty()) << status;
  }
  EXPECT_EQ(questions(*m_storage, 9999), "0/0/0");
}

TEST_F(BookStates, TheDownloadQueueFollowsTheOrderOfMarking)
{
  EXPECT_EQ(m_storage->iBook_getNextMarkedOfflineOrder(), 1u);
  const uint32_t a = appendOnShelf(1);
  const uint32_t b = appendOnShelf(2);
  const uint32_t c = appendOnShelf(3);
  // Books that are not marked leave the next number at 1.
  EXPECT_EQ(m_storage->iBook_getNextMarkedOfflineOrder(), 1u);
  m_storage->iBook_markPersistent(c, true);
  m_storage->iBook_markPersistent(a, true);
  m_storage->iBook_markPersistent(b, true);
  // c, a and b took 1, 2 and 3 in the order of marking, not of their ids.
  EXPECT_EQ(m_storage->iBook_getNextMarkedOfflineOrder(), 4u);
  EXPECT_THAT(incomplete(*m_storage), ElementsAre(c, a, b));
  // Marking a again puts it behind b instead of back in its old place.
  m_storage->iBook_markPersistent(a, false);
  m_storage->iBook_markPersistent(a, true);
  EXPECT_THAT(incomplete(*m_storage), ElementsAre(c, b, a));

  std::vector<InetBookIncompleteEntry> entries;
  ASSERT_EQ(m_storage->iBook_GetIncompleteList(entries), 1);
  EXPECT_EQ(entries[0].name, "Книга c3");
  EXPECT_EQ(entries[0].author, "Автор");
  EXPECT_EQ(entries[0].content, inetbooks_test::kPlaylist);
}

// A position belongs to the book, while the last played id is kept separately for each list kind.
TEST_F(BookStates, ListsRememberTheirLastPlayedBook)
{
  // The 99 must be overwritten with 0 when there is no book to name.
  uint32_t last = 99;
  EXPECT_TRUE(m_storage->iBook_GetIds(eInetListAll, last).empty());
  EXPECT_EQ(last, 0u);

  const uint32_t a = appendOnShelf(1);
  const uint32_t b = appendOnShelf(2);
  const uint32_t c = appendOnShelf(3);
  m_storage->iBook_markPersistent(b, true);
  m_storage->iBook_markPersistent(c, true);

  // Nothing stored yet: the first of the list.
  EXPECT_EQ(m_storage->iBook_GetIds(eInetListAll, last).size(), 3u);
  EXPECT_EQ(last, a);

  // Saved through the offline list, yet the list of all books shows this position for c as well.
  m_storage->iBook_SavePlayPos(eInetListOffline, c, 4, 123456);
  m_storage->iBook_SavePlayPos(eInetListAll, b, 2, 500);
  const std::vector<InetBookPosition> all = m_storage->iBook_GetIds(eInetListAll, last);
  EXPECT_EQ(last, b);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[1].fragment, 2u);
  EXPECT_EQ(all[1].offset, 500u);
  EXPECT_EQ(all[2].fragment, 4u);
  EXPECT_EQ(all[2].offset, 123456u);
  // A book that was never played starts at fragment 1, offset 0.
  EXPECT_EQ(all[0].fragment, 1u);
  EXPECT_EQ(all[0].offset, 0u);
  EXPECT_EQ(m_storage->iBook_GetIds(eInetListOffline, last).size(), 2u);
  EXPECT_EQ(last, c);
  EXPECT_EQ(sqlText("SELECT [val] FROM [settings] WHERE [param]='last_ibook_played_list_offline'"),
            std::to_string(c));

  // A stored id that is no longer listed gives the first of the list.
  m_storage->iBook_SavePlayPos(eInetListDownloaded, a, 1, 0);
  EXPECT_EQ(m_storage->iBook_GetIds(eInetListDownloaded, last).size(), 0u);
  EXPECT_EQ(last, 0u);
  m_storage->iBook_SetOffline(c);
  EXPECT_EQ(m_storage->iBook_GetIds(eInetListDownloaded, last).size(), 1u);
  EXPECT_EQ(last, c);
  // b was the last played book of the full list, so the answer falls back to a, the first one
  // left.
  sql("DELETE FROM [inet_fav_books] WHERE [id]=?", {b});
  EXPECT_EQ(m_storage->iBook_GetIds(eInetListAll, last).size(), 2u);
  EXPECT_EQ(last, a);
  // Any other kind is the list of all books.
  EXPECT_EQ(m_storage->iBook_GetIds(7, last).size(), 2u);
}

// Adds up books of one type whose download is complete. The sum is 3000 + 5000000000; the partial
// book, the one with NULL sizes, the cleaned one and the podcast stay out of it.
TEST_F(BookStates, FullDownloadedSizeCountsCompleteBooksOnly)
{
  EXPECT_EQ(m_storage->_GetFullDownloadedSize(eInetBookLibrary), 0u);
  const uint32_t complete = appendOnShelf(1);
  const uint32_t partial = appendOnShelf(2);
  const uint32_t big = appendOnShelf(3);
  appendOnShelf(4);  // never computed: NULL sizes
  const uint32_t podcast = appendOnShelf(5, eInetBookPodcast);
  const uint32_t cleaned = appendOnShelf(6);
  ASSERT_EQ(m_storage->iBook_UpdateIncompleteBook(complete, 3000, 3000, "1000,2000,"), 1);
  ASSERT_EQ(m_storage->iBook_UpdateIncompleteBook(partial, 1000, 3000, "1000,0,"), 1);
  // More than 32 bits can hold, so both the stored size and the sum have to be 64-bit.
  ASSERT_EQ(m_storage->iBook_UpdateIncompleteBook(big, 5000000000ull, 5000000000ull, "1,"), 1);
  ASSERT_EQ(m_storage->iBook_UpdateIncompleteBook(podcast, 700, 700, "700,"), 1);
  ASSERT_EQ(m_storage->iBook_UpdateIncompleteBook(cleaned, 800, 800, "800,"), 1);
  m_storage->iBook_CleanDownloadInfo(cleaned);

  EXPECT_EQ(m_storage->_GetFullDownloadedSize(eInetBookLibrary), 5000003000ull);
  EXPECT_EQ(m_storage->_GetFullDownloadedSize(eInetBookPodcast), 700u);
  // The row exists but its download info is NULL, so the string is set to empty. For an unknown
  // book it would be left as given.
  std::string info = "x";
  m_storage->GetLgkContent2(cleaned, info);
  EXPECT_EQ(info, "");
  // ifnull keeps NULL apart from an empty string; without it, joining with NULL would make the
  // whole text NULL.
  EXPECT_EQ(sqlText("SELECT ifnull([download_info],'null') || '/' || [downloaded] "
                    "FROM [inet_fav_books] WHERE [id]=?",
                    {cleaned}),
            "null/0");

  InetBookInfo book;
  ASSERT_EQ(m_storage->iBook_GetInfo(partial, book), 1);
  // Neither book was passed to iBook_SetOffline: complete follows from the sizes, 1000 of 3000
  // here and equal ones for the big book.
  EXPECT_FALSE(book.complete);
  EXPECT_EQ(book.downloaded, 1000u);
  EXPECT_EQ(book.totalSize, 3000u);
  ASSERT_EQ(m_storage->iBook_GetInfo(big, book), 1);
  EXPECT_TRUE(book.complete);
  EXPECT_EQ(book.totalSize, 5000000000ull);
}

// Each value is set through a different call first, so a mixed-up column would show.
TEST_F(BookStates, InfoReadsEveryColumnOfTheBook)
{
  const uint32_t id = appendOnShelf(1, eInetBookPodcast);
  m_storage->iBook_markPersistent(id, true);
  m_storage->iBook_SavePlayPos(eInetListAll, id, 5, 61000);
  InetBookInfo info;
  ASSERT_EQ(m_storage->iBook_GetInfo(id, info), 1);
  EXPECT_EQ(info.id, id);
  EXPECT_EQ(info.guid, guidOf(1));
  EXPECT_EQ(info.name, "Книга c1");
  EXPECT_EQ(info.author, "Автор");
  EXPECT_EQ(info.bookType, eInetBookPodcast);
  EXPECT_EQ(info.content, inetbooks_test::kPlaylist);
  EXPECT_TRUE(info.markedOffline);
  EXPECT_EQ(info.lastAccessed, sqlInt("SELECT [last_accessed] FROM [inet_fav_books]"));
  EXPECT_EQ(info.fragment, 5u);
  EXPECT_EQ(info.offset, 61000u);
  EXPECT_EQ(m_storage->iBook_GetInfo(id + 1, info), 0);
  EXPECT_EQ(m_storage->iBook_GetDatabaseId(guidOf(2)), 0);
}

// A podcast is cleanable in any state. A library book is cleanable only when it is off the shelf
// and not marked offline, so the mark protects even a book that is to be removed.
TEST_F(BookStates, CleanableBooksArePodcastsAndBooksNeitherShelvedNorKept)
{
  struct Book {
    int bookType;
    int status;
    bool marked;
    bool cleanable;
  };
  const Book books[] = {
      {eInetBookLibrary, eShelveOnShelf, false, false},
      {eInetBookLibrary, eShelveOnShelf, true, false},
      {eInetBookLibrary, eShelveNone, false, true},
      {eInetBookLibrary, eShelveToIssue, false, true},
      {eInetBookLibrary, eShelveToRemove, false, true},
      {eInetBookLibrary, eShelveToRemove, true, false},
      {eInetBookPodcast, eShelveOnShelf, true, true},
      {eInetBookPodcast, eShelveOnShelf, false, true},
  };
  std::vector<uint32_t> expected;
  int number = 0;
  for (const Book& book : books) {
    const uint32_t id = appendOnShelf(++number, book.bookType, book.status);
    // Set by SQL so that the mark can be combined with any status.
    if (book.marked) sql("UPDATE [inet_fav_books] SET [marked_offline]=1 WHERE [id]=?", {id});
    if (book.cleanable) expected.push_back(id);
  }
  // The entry already in the list must be replaced, not kept in front.
  std::vector<InetBookCacheEntry> cleanable(1);
  ASSERT_TRUE(m_storage->iBook_getCleanableList(cleanable));
  std::vector<uint32_t> ids;
  for (const InetBookCacheEntry& entry : cleanable) {
    ids.push_back(entry.id);
    EXPECT_EQ(entry.content, inetbooks_test::kPlaylist);
    EXPECT_GT(entry.lastAccessed, 0);
  }
  EXPECT_EQ(ids, expected);
  // The third book is the first cleanable one in the table above.
  EXPECT_EQ(cleanable[0].guid, guidOf(3));
}

// The cache and download lists take in every book, whatever its type or status; the shelf list is
// limited to one library and one type.
TEST_F(BookStates, EveryBookIsListedForTheUpkeep)
{
  const uint32_t a = appendOnShelf(1);
  const uint32_t b = appendOnShelf(2, eInetBookPodcast, eShelveNone);
  m_storage->iBook_markPersistent(b, true);
  ASSERT_EQ(m_storage->iBook_UpdateIncompleteBook(a, 10, 30, "10,0,"), 1);

  std::vector<InetBookCacheEntry> cache;
  ASSERT_TRUE(m_storage->iBook_GetAll(cache));
  ASSERT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache[0].guid, guidOf(1));
  EXPECT_FALSE(cache[0].markedOffline);
  EXPECT_TRUE(cache[1].markedOffline);
  EXPECT_EQ(cache[1].content, inetbooks_test::kPlaylist);

  std::vector<InetBookDownloadEntry> downloads;
  ASSERT_TRUE(m_storage->iBook_GetAll(downloads));
  ASSERT_EQ(downloads.size(), 2u);
  EXPECT_EQ(downloads[0].id, a);
  EXPECT_EQ(downloads[0].downloadInfo, "10,0,");
  EXPECT_EQ(downloads[0].downloaded, 10u);
  EXPECT_EQ(downloads[0].totalSize, 30u);
  EXPECT_EQ(downloads[1].id, b);
  // No sizes were ever stored for b, and the missing values read as an empty string and 0.
  EXPECT_EQ(downloads[1].downloadInfo, "");
  EXPECT_EQ(downloads[1].totalSize, 0u);

  std::vector<InetBookShelfEntry> shelf;
  ASSERT_TRUE(m_storage->iBook_GetAll("lib", eInetBookLibrary, shelf));
  ASSERT_EQ(shelf.size(), 1u);
  EXPECT_EQ(shelf[0].contentId, "c1");
  EXPECT_EQ(shelf[0].guid, guidOf(1));
  EXPECT_EQ(shelf[0].shelveStatus, eShelveOnShelf);
  ASSERT_TRUE(m_storage->iBook_GetAll("lib", eInetBookPodcast, shelf));
  // The same vector is used again, so a size of 1 shows that each call replaces its content.
  ASSERT_EQ(shelf.size(), 1u);
  EXPECT_EQ(shelf[0].shelveStatus, eShelveNone);
  // The quote and the condition are compared as plain text and match no library. The call still
  // succeeds and empties the list.
  ASSERT_TRUE(m_storage->iBook_GetAll("lib' OR 1=1 --", eInetBookLibrary, shelf));
  EXPECT_TRUE(shelf.empty());
}

TEST_F(BookStates, DownloadProgressGoesIntoThePlaylistsFragments)
{
  const uint32_t id = appendOnShelf(1);
  // The numbers are joined with a comma after each one, "1000,500,", which is the form
  // parseBookContentHttp2 reads back.
  ASSERT_EQ(m_storage->iBook_UpdateIncompleteBook(id, 1500, 3000, formatULongList({1000, 500})), 1);
  std::string info;
  const std::string content = m_storage->GetLgkContent2ByLibrefAndContentId("lib", "c1", info);
  EXPECT_EQ(info, "1000,500,");
  std::vector<InetBookFragment> fragments;
  std::string guid;
  // Two numbers meet two fragments, so both are applied. The progress fills downloaded only; the
  // size of 2000 still comes from the playlist.
  ASSERT_EQ(dbInternetBookStorage::parseBookContentHttp2(id, content, info, fragments, guid), 2);
  EXPECT_EQ(fragments[0].downloaded, 1000u);
  EXPECT_EQ(fragments[1].downloaded, 500u);
  EXPECT_EQ(fragments[1].size, 2000u);
  EXPECT_EQ(guid, inetbooks_test::kGuid);

  // When no book matches, the content is empty and the caller's info string is not touched.
  std::string untouched = "as given";
  EXPECT_EQ(m_storage->GetLgkContent2ByLibrefAndContentId("lib", "none", untouched), "");
  EXPECT_EQ(m_storage->GetLgkContent2(id + 100, untouched), "");
  EXPECT_EQ(untouched, "as given");
}

}  // namespace
