/*
 * Checks which files and rows disappear when a book is deleted, when only its fragment cache is
 * deleted, and when it is merely marked for removal. Each test stores a book, lays matching files
 * into the fixture's file root, runs one of these operations, and then looks at the files, the
 * table, the log and the spoken messages.
 */
#include "storage/inetbooks/tests/inetbooks_fixture.h"

#include "app/utils/md5.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

namespace {

using inetbooks_test::cInetBooksTest;
using inetbooks_test::kGuid;
using inetbooks_test::kPlaylist;

const std::string kTitles = "/Internal Card/RUNTIME/CACHE_AUDIO_TITLES/";
const std::string kCache = "/Internal Card/RUNTIME/CACHE3/";

// Adds cache files to the shared storage fixture. They have to exist before the deletion under
// test runs, since missing ones are passed over without a log entry.
class BookDelete : public cInetBooksTest {
protected:
  // Lays the cache file of a link down; its device path.
  std::string cacheFile(const std::string& link)
  {
    // The name depends on the link alone, so two books that list the same link share one cache
    // file.
    const std::string path = kCache + md5_hex(link) + ".cache";
    m_root.writeFile(path, "data");
    // The companion file shows that deletion takes the .cache file only.
    m_root.writeFile(path + ".info", "info");
    return path;
  }
};

// Both playlists name 2.mp3, so deleting c1 also removes the cache file that c2 refers to, while
// the row and title of c2 stay.
TEST_F(BookDelete, ABookGoesWithItsCacheAndTitle)
{
  ASSERT_EQ(m_storage->iBook_Append(record(kGuid, "c1"), eInetBookLibrary, eShelveOnShelf, true), 1);
  ASSERT_EQ(m_storage->iBook_Append(record(guidOf(2), "c2", "http://books.example/a/2.mp3\n"),
                                    eInetBookLibrary, eShelveOnShelf, true),
            1);
  const std::string first = cacheFile("http://books.example/a/1.mp3");
  const std::string shared = cacheFile("http://books.example/a/2.mp3");
  const std::string title = kTitles + kGuid + ".mp3";
  m_root.writeFile(title, "title");
  const std::string otherTitle = kTitles + guidOf(2) + ".mp3";
  m_root.writeFile(otherTitle, "title");

  EXPECT_EQ(m_storage->iBook_Delete("lib", "c1"), 1);
  EXPECT_FALSE(m_root.exists(first));
  EXPECT_FALSE(m_root.exists(shared));
  EXPECT_FALSE(m_root.exists(title));
  EXPECT_TRUE(m_root.exists(first + ".info"));
  EXPECT_TRUE(m_root.exists(otherTitle));
  EXPECT_EQ(m_storage->iBook_GetDatabaseId(kGuid), 0);
  EXPECT_NE(m_storage->iBook_GetDatabaseId(guidOf(2)), 0);
  // Two cache files and one title file were deleted, which gives two messages and one.
  EXPECT_EQ(m_log.count("dbInternetBookStorage::iBook_Delete(389)"), 2u);
  EXPECT_EQ(m_log.count("dbInternetBookStorage::iBook_Delete(410)"), 1u);
  EXPECT_TRUE(m_sounds.events().empty());

  // Missing files are skipped silently; an unknown book only runs the deletion.
  EXPECT_EQ(m_storage->iBook_Delete("lib", "c2"), 1);
  EXPECT_EQ(m_storage->iBook_Delete("lib", "none"), 1);
  EXPECT_EQ(rowCount(), 0);
  EXPECT_TRUE(m_sounds.events().empty());
}

// A failed file deletion is logged but does not stop the work: the second cache file and the row
// still go, and the result is still 1.
TEST_F(BookDelete, AFileThatCannotBeDeletedIsReportedAndTheRestGoes)
{
  ASSERT_EQ(m_storage->iBook_Append(record(kGuid, "c1"), eInetBookLibrary, eShelveOnShelf, true), 1);
  // A folder in the cache file's place cannot be deleted as a file.
  const std::string blocked = kCache + md5_hex("http://books.example/a/1.mp3") + ".cache";
  m_root.makeDir(blocked + "/inner");
  const std::string second = cacheFile("http://books.example/a/2.mp3");

  EXPECT_EQ(m_storage->iBook_Delete("lib", "c1"), 1);
  EXPECT_TRUE(m_root.exists(blocked));
  EXPECT_FALSE(m_root.exists(second));
  EXPECT_TRUE(m_log.contains("DeleteFileA"));
  EXPECT_EQ(rowCount(), 0);
}

TEST_F(BookDelete, FragmentCacheDeletionLeavesTheRowAndTheInfoFiles)
{
  ASSERT_EQ(m_storage->iBook_Append(record(kGuid, "c1"), eInetBookLibrary, eShelveOnShelf, true), 1);
  const std::string first = cacheFile("http://books.example/a/1.mp3");
  std::vector<InetBookFragment> fragments;
  std::string guid;
  ASSERT_EQ(dbInternetBookStorage::parseBookContentHttp(1, kPlaylist, fragments, guid), 2);
  // Works from the fragments' links. The file of 2.mp3 was never laid down, and its absence is not
  // logged as a failure.
  m_storage->deleteFragmentCache(fragments);
  EXPECT_FALSE(m_root.exists(first));
  EXPECT_TRUE(m_root.exists(first + ".info"));
  EXPECT_EQ(rowCount(), 1);
  EXPECT_FALSE(m_log.contains("DeleteFileA"));
}

// Takes the database id, unlike iBook_Delete, and changes the shelf status while the row and the
// cache stay.
TEST_F(BookDelete, MarkingForRemovalKeepsTheFiles)
{
  ASSERT_EQ(m_storage->iBook_Append(record(kGuid, "c1"), eInetBookLibrary, eShelveOnShelf, true), 1);
  const std::string first = cacheFile("http://books.example/a/1.mp3");
  m_storage->iBook_MarkForDelete(static_cast<uint32_t>(m_storage->iBook_GetDatabaseId(kGuid)));
  EXPECT_TRUE(m_root.exists(first));
  EXPECT_EQ(m_storage->iBook_Status("lib", "c1"), eShelveToRemove);
}

}  // namespace
