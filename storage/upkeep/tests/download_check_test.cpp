// The recomputation of the internet books' download state from the download cache: what is
// stored for each book, a book whose playlist cannot be parsed, the progress said every 10 s
// of program time, and the question before it.
#include "storage/upkeep/tests/upkeep_fixture.h"

#include "app/keyboard/kbd.h"
#include "platform/clock/clock.h"
#include "storage/kvradb/db_params.h"
#include "storage/sqlite/KompexSQLiteStatement.h"

#include <map>

using namespace upkeep_test;

namespace {

class DownloadCheck : public cUpkeepTest {
protected:
  // The download cache holds these bytes of each URL; each answer takes `answerMs` of program
  // time, as reading a cache description does.
  void cacheHolds(std::map<std::string, uint32_t> loaded, uint32_t answerMs)
  {
    download_cache_hooks().install({.getUrlBytesLoaded = [loaded, answerMs](const std::string& url, uint32_t size) -> uint32_t {
                                      Sleep(answerMs);
                                      const auto found = loaded.find(url);
                                      return found == loaded.end() ? 0 : std::min(found->second, size);
                                    }});
  }

  // Replaces a book's playlist behind the storage (a text no playlist append would take).
  void setContent(uint32_t id, const std::string& content)
  {
    Kompex::SQLiteStatement statement(cCompexDbWrapper::getInstance()->getDatabase());
    db_prepare_bound(statement, "UPDATE [inet_fav_books] SET [lgk_content]=? WHERE [id]=?", {content, id});
    statement.StepAndFinalize();
  }
};

TEST_F(DownloadCheck, StoresWhatTheCacheHoldsOfEachFragment)
{
  const uint32_t partial = addBook("partial", eInetBookLibrary, eShelveOnShelf,
                                   "http://lib.example/a/1.mp3#size=5000\nhttp://lib.example/a/2.mp3#size=7000\n"
                                   "http://lib.example/a/3.mp3\n");
  const uint32_t complete = addBook("complete", eInetBookPodcast, eShelveNone, playlist({"http://pod.example/x.mp3"}, 3000000000u));
  const uint32_t unparsable = addBook("unparsable", eInetBookLibrary, eShelveOnShelf, playlist({"http://lib.example/b.mp3"}));
  ASSERT_TRUE(m_storage->iBook_UpdateIncompleteBook(unparsable, 5, 10, "5,"));
  setContent(unparsable, "\xef\xbb\xbfhttp://lib.example/b.mp3#size=10\n");
  cacheHolds({{"http://lib.example/a/1.mp3", 5000}, {"http://lib.example/a/2.mp3", 65536 - 1}, {"http://pod.example/x.mp3", 3000000000u}}, 0);

  answering(KBD_BIT_PLAY, [] { integrity_check(); });
  EXPECT_EQ(spoken(), (Ids{"WILLBE", "silence", "DB_INTEGRITY", "silence", "CONFIRM_PLEASE", "DONE"}));
  EXPECT_EQ(downloadState(partial), "12000/12000/5000,7000,0,");
  EXPECT_EQ(downloadState(complete), "3000000000/3000000000/3000000000,");
  EXPECT_EQ(downloadState(unparsable), "5/10/5,") << "the old state stays";
  EXPECT_TRUE(m_log.contains("integrity_check(480)parseBookContentHttp2 failed for book_id=" + std::to_string(unparsable)));
}

TEST_F(DownloadCheck, SaysTheProgressEveryTenSeconds)
{
  // Each book takes 6 s: the progress is due after the second and the fourth book. A slower
  // clock keeps the host's delays under load from adding whole seconds of program time.
  clock_set_time_scale(4);
  // As in the program, a worker brings the commits to the card: the sync of each book's
  // commit, which a busy disk stretches, is not in the books' times.
  struct sCommitSync {
    sCommitSync() { started = cCompexDbWrapper::getInstance()->startCommitSync(); }
    ~sCommitSync() { cCompexDbWrapper::getInstance()->stopCommitSync(); }
    bool started = false;
  } commitSync;
  ASSERT_TRUE(commitSync.started);
  for (const char* name : {"1", "2", "3", "4", "5"})
    addBook(name, eInetBookLibrary, eShelveOnShelf, playlist({std::string("http://lib.example/") + name}));
  cacheHolds({}, 6000);
  answering(KBD_BIT_PLAY, [] { integrity_check(); });
  EXPECT_EQ(spoken(), (Ids{"WILLBE", "silence", "DB_INTEGRITY", "silence", "CONFIRM_PLEASE", "40", "PERCENT3", "80",
                           "PERCENT3", "DONE"}));
}

TEST_F(DownloadCheck, DeclinedChangesNothing)
{
  const uint32_t id = addBook("book", eInetBookLibrary, eShelveOnShelf, playlist({"http://lib.example/c.mp3"}));
  ASSERT_TRUE(m_storage->iBook_UpdateIncompleteBook(id, 1, 1000, "1,"));
  cacheHolds({{"http://lib.example/c.mp3", 1000}}, 0);
  answering(KBD_BIT_STOP, [] { integrity_check(); });
  EXPECT_EQ(downloadState(id), "1/1000/1,");
  EXPECT_EQ(spoken().back(), "CANCELLED_1");
}

}  // namespace
