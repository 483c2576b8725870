// The upkeep of the internal card as the running program does it: low space warned of at start
// with the cleaning of the download cache offered, and books2.db compacted as the board sleeps.
#include "tests/e2e/cVocamorProcess.h"

#include "testsupport/cScriptedKeys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

// A cache file that belongs to no internet book.
const std::string kStrayCacheFile = "/Internal Card/RUNTIME/CACHE3/0123456789abcdef0123456789abcdef.cache";

}  // namespace

TEST(StorageUpkeep, LowSpaceAtStartIsWarnedAndPlayCleansTheCache)
{
  // 300 MiB free: the second warning level.
  cVocamorProcess vocamor;
  vocamor.setEnvironment("VOCAMOR_INTERNAL_FREE_BYTES", "314572800");
  vocamor.root.writeFile(kStrayCacheFile, "stale stream");
  ASSERT_TRUE(vocamor.setSetting("control_mode", 0));
  ASSERT_TRUE(vocamor.start());

  EXPECT_TRUE(vocamor.speaks({"MSGID_LOW_SPACE", "MSGID_SPACE_WARN2", "MSGID_WILLBE", "MSGID_TMPFILES_REMOVING",
                              "MSGID_CONFIRM_PLEASE"}));
  ASSERT_TRUE(vocamor.tap("play"));
  ASSERT_NE(vocamor.spoken("MSGID_CLEAN_COULD"), "");
  ASSERT_NE(vocamor.spoken("MSGID_DONE"), "");
  EXPECT_FALSE(vocamor.root.exists(kStrayCacheFile));
  // The level is asked again after the cleaning and is still the second warning.
  EXPECT_NE(vocamor.spoken("MSGID_SPACE_WARN2"), "");
}

TEST(StorageUpkeep, TheFiftiethSleepCompactsTheDatabase)
{
  cVocamorProcess vocamor;
  vocamor.setTimeScale(10);
  // Message level, where the compaction logs its sizes.
  vocamor.root.writeFile("/Internal Card/RUNTIME/loglevel.txt", "3");
  ASSERT_TRUE(vocamor.startInAdvancedControl({{"play_mode", 0}, {"sleep_after", 15}, {"vacuum_tick", 49}}));

  ASSERT_NE(vocamor.spoken("Начало самоочистки"), "");
  ASSERT_TRUE(vocamor.control.waitEvent("sleep", 30000));
  const std::string log = vocamor.logText();
  EXPECT_NE(log.find("CDbAutoCleaner::vacuum: VACUUM start. DB size before"), std::string::npos) << log;
  EXPECT_NE(log.find("CDbAutoCleaner::vacuum: VACUUM finished. DB size after"), std::string::npos) << log;
  EXPECT_EQ(vocamor.setting("vacuum_tick"), "0");
  EXPECT_EQ(vocamor.query("PRAGMA integrity_check;"), "ok\n");
}

TEST(StorageUpkeep, TheServiceMenuReportsTheCardAndChecksTheDownloads)
{
  cVocamorProcess vocamor;
  ASSERT_TRUE(vocamor.startInAdvancedControl());
  const std::vector<std::pair<const char*, std::vector<std::string>>> toService = {
      {"function+jumprepeat", {"MSGID_MAIN_MENU", "MSGID_NETWORK_CFGS"}},
      {"down", {"MSGID_SET_TIME"}},
      {"down", {"MSGID_SERVICE"}},
      {"right", {"MSGID_SERVICE", "MSGID_MEMORY_USAGE"}}};
  for (const auto& [key, items] : toService) {
    ASSERT_TRUE(vocamor.tap(key)) << key;
    ASSERT_TRUE(vocamor.speaks(items)) << key;
  }
  ASSERT_TRUE(vocamor.tap("play"));
  EXPECT_NE(vocamor.spoken("MSGID_OCCUPED_BY_REC"), "");
  EXPECT_NE(vocamor.spoken("MSGID_FULLY_DOWNLOADED"), "");
  EXPECT_NE(vocamor.spoken("MSGID_PODCAST_DOWNLOADED"), "");
  EXPECT_NE(vocamor.spoken("MSGID_OCCUPED_BY_CACHE"), "");

  for (const char* item : {"MSGID_LOAD_ALL_SETTINGS", "MSGID_SAVE_ALL_SETTINGS", "MSGID_SLEEP_BEFORE",
                           "MSGID_LOG_EXPORT", "MSGID_VALIDATE_DATA"}) {
    ASSERT_TRUE(vocamor.tap("down"));
    ASSERT_NE(vocamor.spoken(item), "") << item;
  }
  ASSERT_TRUE(vocamor.tap("play"));
  ASSERT_NE(vocamor.spoken("MSGID_DB_INTEGRITY"), "");
  ASSERT_NE(vocamor.spoken("MSGID_CONFIRM_PLEASE"), "");
  ASSERT_TRUE(vocamor.tap("play"));
  EXPECT_NE(vocamor.spoken("MSGID_DONE"), "");
}
