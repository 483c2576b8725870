// The spoken report of what occupies the internal card: the recordings (when their folder
// exists), the completely downloaded books and podcasts, the download cache and the free space.
#include "storage/upkeep/tests/upkeep_fixture.h"

using namespace upkeep_test;

namespace {

class StorageUsage : public cUpkeepTest {};

TEST_F(StorageUsage, SpeaksEachSizeAndSkipsMissingRecordings)
{
  // Downloaded: 2 MiB of a complete book, nothing of an incomplete one; 3 KiB of a podcast.
  const uint32_t book = addBook("book", eInetBookLibrary, eShelveOnShelf, playlist({"http://lib.example/1"}));
  ASSERT_TRUE(m_storage->iBook_UpdateIncompleteBook(book, 2 * kMiB, 2 * kMiB, "2097152,"));
  const uint32_t partial = addBook("partial", eInetBookLibrary, eShelveOnShelf, playlist({"http://lib.example/2"}));
  ASSERT_TRUE(m_storage->iBook_UpdateIncompleteBook(partial, 100 * 1024, 200 * 1024, "102400,"));
  const uint32_t podcast = addBook("podcast", eInetBookPodcast, eShelveOnShelf, playlist({"http://pod.example/1"}));
  ASSERT_TRUE(m_storage->iBook_UpdateIncompleteBook(podcast, 3 * 1024, 3 * 1024, "3072,"));
  // 4 KiB of cache files, one of them in a sub-folder.
  m_root.writeFile(kCacheDir + "a.cache", std::string(3 * 1024, 'c'));
  m_root.writeFile(kCacheDir + "deeper/b.cache", std::string(1024, 'c'));
  setFree(kMiB + 1024);
  const Ids afterRecordings{"FULLY_DOWNLOADED", "2_1", "MEGABYTE2", "0", "KYLOBYTE1",
                            "PODCAST_DOWNLOADED", "3", "KYLOBYTE2",
                            "OCCUPED_BY_CACHE", "4", "KYLOBYTE2",
                            "FREE_SPACE", "1_1", "MEGABYTE1", "1_1", "KYLOBYTE1"};

  // 5 KiB of recordings at two levels.
  m_root.writeFile("/Internal Card/RUNTIME/RECORDS/REC.tmp", std::string(1024, 'r'));
  m_root.writeFile("/Internal Card/RUNTIME/RECORDS/notes/one.mp3", std::string(4 * 1024, 'r'));
  report_storage_usage();
  Ids expected{"OCCUPED_BY_REC", "5", "KYLOBYTE1"};
  expected.insert(expected.end(), afterRecordings.begin(), afterRecordings.end());
  EXPECT_EQ(spoken(), expected);

  m_root.remove("/Internal Card/RUNTIME/RECORDS");
  report_storage_usage();
  EXPECT_EQ(spoken(), afterRecordings);
  EXPECT_FALSE(m_log.contains("GetFileAttributesA")) << "a missing folder is no failure";

  // A file where the folder should be holds no recordings either.
  m_root.writeFile("/Internal Card/RUNTIME/RECORDS", "not a folder");
  report_storage_usage();
  EXPECT_EQ(spoken(), afterRecordings);
}

}  // namespace
