// The cleaning of the download cache: which files of which books go and which stay, files a
// download holds open, the download data of the cleaned books, the spoken result, the question
// before it, and the deletion of one URL's cache file.
#include "storage/upkeep/tests/upkeep_fixture.h"

#include "app/keyboard/kbd.h"
#include "app/text/cp1251_convert.h"

#include <algorithm>
#include <cctype>
#include <set>

using namespace upkeep_test;

namespace {

// Lays books and cache files on the test's device root, runs the cleaning, and compares the card,
// the stored download state, the log and the spoken ids with what is expected. A cache file is
// tied to its book by its name, the MD5 of the link, so the link in a playlist and the one given
// to cacheFiles must be identical. Hooks installed before a cleaning play the running downloads
// and can change the free space midway. Hooks and free space last until replaced, so later steps
// of a test start from what earlier ones left.
class CacheCleaning : public cUpkeepTest {
protected:
  // Whether both files of the key are still in the cache folder.
  bool kept(const std::string& key)
  {
    // Both files must share one fate: a half-deleted pair fails here, and the answer is then that
    // of the data file.
    const bool data = m_root.exists(kCacheDir + key + ".cache");
    EXPECT_EQ(m_root.exists(kCacheDir + key + ".cache.info"), data) << key;
    return data;
  }
};

// The unsigned char parameter matters, since toupper is undefined for a negative char. Digits of a
// key stay as they are; its letters make the difference.
std::string upper(std::string text)
{
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

TEST_F(CacheCleaning, FilesOfCleanableBooksAndOfNoBookGo)
{
  const uint32_t podcast =
      addBook("podcast", eInetBookPodcast, eShelveOnShelf, playlist({"http://pod.example/1.mp3", "http://pod.example/2.mp3"}));
  m_storage->iBook_markPersistent(podcast, true);
  const uint32_t offline = addBook("offline", eInetBookLibrary, eShelveToRemove, playlist({"http://lib.example/off.mp3"}));
  m_storage->iBook_markPersistent(offline, true);
  addBook("shelved", eInetBookLibrary, eShelveOnShelf, playlist({"http://lib.example/shelf.mp3"}));
  const uint32_t returned = addBook("returned", eInetBookLibrary, eShelveNone, playlist({"http://lib.example/gone.mp3"}));
  // Progress is stored before the cleaning so that a reset can be seen: 12 of 1000 must become 0
  // of 1000, the total staying.
  ASSERT_TRUE(m_storage->iBook_UpdateIncompleteBook(returned, 12, 1000, "12,"));
  ASSERT_TRUE(m_storage->iBook_UpdateIncompleteBook(offline, 1000, 1000, "1000,"));
  const uint32_t busy = addBook("busy", eInetBookPodcast, eShelveNone, playlist({"http://pod.example/busy.mp3"}));

  const std::string podcast1 = cacheFiles("http://pod.example/1.mp3");
  const std::string podcast2 = cacheFiles("http://pod.example/2.mp3");
  const std::string offlineKey = cacheFiles("http://lib.example/off.mp3");
  const std::string shelfKey = cacheFiles("http://lib.example/shelf.mp3");
  const std::string returnedKey = cacheFiles("http://lib.example/gone.mp3");
  const std::string busyKey = cacheFiles("http://pod.example/busy.mp3");
  // No playlist names these two links; they differ in whether a download holds the file.
  const std::string busyStream = cacheFiles("http://radio.example/live");
  const std::string stream = cacheFiles("http://radio.example/old");
  m_root.writeFile(kCacheDir + upper(offlineKey) + ".cache", "same key, other case");
  m_root.writeFile(kCacheDir + "notes.txt", "no cache file");
  m_root.makeDir(kCacheDir + "folder");

  std::set<std::string> asked;
  // The set is captured by reference to be read after the cleaning, so it has to outlive the
  // calls; the two keys are copies.
  download_cache_hooks().install({.isKeyInUse = [&asked, busyKey, busyStream](const std::string& key) {
                                    asked.insert(key);
                                    return key == busyKey || key == busyStream;
                                  }});
  clean_book_cache_confirmed();

  EXPECT_FALSE(kept(podcast1)) << "a podcast is cleanable even on the shelf and marked offline";
  EXPECT_FALSE(kept(podcast2));
  EXPECT_TRUE(kept(offlineKey)) << "an offline book keeps its cache even off the shelf";
  EXPECT_TRUE(kept(shelfKey)) << "a book on the shelf keeps its cache";
  EXPECT_FALSE(kept(returnedKey));
  EXPECT_TRUE(kept(busyKey)) << "a download writes into it";
  EXPECT_TRUE(kept(busyStream)) << "a download writes into it";
  EXPECT_FALSE(kept(stream));
  EXPECT_FALSE(m_root.exists(kCacheDir + upper(offlineKey) + ".cache")) << "names are compared exactly";
  EXPECT_FALSE(m_root.exists(kCacheDir + "notes.txt"));
  EXPECT_TRUE(m_root.exists(kCacheDir + "folder"));
  EXPECT_EQ(asked.count(busyKey), 1u);
  EXPECT_EQ(asked.count("notes"), 0u) << "only cache files belong to downloads";

  // The cleaned books forget what was downloaded; the others keep it.
  EXPECT_EQ(downloadState(returned), "0/1000/");
  EXPECT_EQ(downloadState(busy), "0/0/");
  EXPECT_EQ(downloadState(offline), "1000/1000/1000,");

  // Three keys are cleaned through their books, two of the podcast and one of the returned book,
  // which gives three lines of either number. The busy book's held file adds none; files of no
  // book are logged under 385.
  EXPECT_EQ(m_log.count("clean_book_cache(315) /Internal Card/RUNTIME/CACHE3/"), 3u);
  EXPECT_EQ(m_log.count("clean_book_cache(329) /Internal Card/RUNTIME/CACHE3/"), 3u);
  EXPECT_TRUE(m_log.contains("clean_book_cache(385) /Internal Card/RUNTIME/CACHE3/" + stream + ".cache.info"));
  EXPECT_TRUE(m_log.contains("clean_book_cache(385) /Internal Card/RUNTIME/CACHE3/notes.txt"));
  EXPECT_TRUE(m_log.contains("clean_book_cache: " + busyKey + ".cache is open for a download, kept"));
}

TEST_F(CacheCleaning, UnreadableBooksKeepEveryFile)
{
  const uint32_t offline = addBook("offline", eInetBookLibrary, eShelveOnShelf, playlist({"http://lib.example/off.mp3"}));
  m_storage->iBook_markPersistent(offline, true);
  const std::string offlineKey = cacheFiles("http://lib.example/off.mp3");
  const std::string stream = cacheFiles("http://radio.example/old");
  // The books can no longer be read: which file belongs to no book is unknown.
  ASSERT_TRUE(cCompexDbWrapper::getInstance()->execute("ALTER TABLE [inet_fav_books] RENAME TO [moved_away]", "test"));
  // With the books out of reach, the offline file and the stream look alike: deleting the stream
  // as an orphan could equally delete a book's protected file.
  clean_cache_files();
  EXPECT_TRUE(kept(offlineKey));
  EXPECT_TRUE(kept(stream));
  EXPECT_TRUE(m_log.contains("clean_book_cache: the books could not be read, files of no book are kept"));
}

TEST_F(CacheCleaning, SaysTheSpaceWonAndTheFreeSpace)
{
  // The hook is asked about a file found, so without one here the free space would not change.
  cacheFiles("http://radio.example/old");
  // The cleaning asks the download cache about each file it deletes: the card has gained
  // room by the time the free space is read again.
  setFree(3 * kMiB);
  download_cache_hooks().install({.isKeyInUse = [](const std::string&) {
                                    setFree(5 * kMiB + 3 * 1024);
                                    return false;
                                  }});
  clean_book_cache_confirmed();
  // Won: 5 MiB 3 KiB less the 3 MiB from before is 2 MiB 3 KiB. The second figure is the whole
  // free space, 5 MiB 3 KiB.
  EXPECT_EQ(spoken(), (Ids{"CLEAN_COULD", "2_1", "MEGABYTE2", "3", "KYLOBYTE2", "FREE_SPACE", "5", "MEGABYTE1",
                           "3", "KYLOBYTE2"}));

  // Space that shrank while cleaning counts as none won.
  cacheFiles("http://radio.example/old");
  // The free space still stands at 5 MiB 3 KiB from the first round and drops to 1 KiB. A plain
  // unsigned difference would wrap to a huge gain; zero is expected.
  download_cache_hooks().install({.isKeyInUse = [](const std::string&) {
                                    setFree(1024);
                                    return false;
                                  }});
  clean_book_cache_confirmed();
  EXPECT_EQ(spoken(), (Ids{"CLEAN_COULD", "0", "KYLOBYTE1", "FREE_SPACE", "1_1", "KYLOBYTE1"}));
}

TEST_F(CacheCleaning, AsksFirst)
{
  const std::string key = cacheFiles("http://radio.example/old");
  answering(KBD_BIT_STOP, [] { clean_book_cache(); });
  EXPECT_EQ(spoken(), (Ids{"WILLBE", "silence", "TMPFILES_REMOVING", "silence", "CONFIRM_PLEASE", "CANCELLED_1"}));
  EXPECT_TRUE(kept(key));

  answering(KBD_BIT_PLAY, [] { clean_book_cache(); });
  EXPECT_FALSE(kept(key));
  const Ids heard = spoken();
  // The question takes ids 0 to 4, so the cleaning's report starts at 5; the length is checked
  // first because indexing past the end is undefined.
  ASSERT_GE(heard.size(), 6u);
  EXPECT_EQ(heard[5], "CLEAN_COULD");
}

TEST_F(CacheCleaning, DeleteCacheFileOfOneUrl)
{
  const std::string url = "http://radio.example/track.mp3";
  const std::string path = kCacheDir + md5_hex(url) + ".cache";
  // The log line is matched as Windows-1251 bytes, while the literal is UTF-8; unconverted, the
  // search would miss it.
  const std::string logged = utf8_to_cp1251_str("Удалён ") + path;

  EXPECT_EQ(delete_cache_file(url, true), 0u) << "no file";

  m_root.writeFile(path, std::string(1234, 'x'));
  m_root.writeFile(path + ".info", "info");
  EXPECT_EQ(delete_cache_file(url, false), 1234u);
  EXPECT_FALSE(m_root.exists(path));
  EXPECT_TRUE(m_root.exists(path + ".info")) << "only the data file goes";
  EXPECT_FALSE(m_log.contains(logged));

  m_root.writeFile(path, std::string(99, 'x'));
  EXPECT_EQ(delete_cache_file(url, true), 99u);
  EXPECT_TRUE(m_log.contains(logged));

  m_root.writeFile(path, std::string(99, 'x'));
  download_cache_hooks().install({.isKeyInUse = [url](const std::string& key) { return key == md5_hex(url); }});
  EXPECT_EQ(delete_cache_file(url, true), 0u) << "a download holds it";
  EXPECT_TRUE(m_root.exists(path));
  // Released again, so that the next refusal comes from the folder and not from the download.
  download_cache_hooks().install({});

  // A folder in the way cannot be deleted as a file: reported under the system call's name.
  m_root.remove(path);
  m_root.makeDir(path);
  // Zero stands for a missing file, a held one and a failed deletion alike, so the result cannot
  // tell them apart.
  EXPECT_EQ(delete_cache_file(url, true), 0u);
  EXPECT_TRUE(m_root.exists(path));
  EXPECT_TRUE(m_log.contains("function DeleteFileA failed")) << "the failure is logged";
}

}  // namespace
