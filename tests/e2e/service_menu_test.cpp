// The service submenu by keys: every setting saved to the card and loaded back after a change,
// an import of hundreds of FM stations it cannot take said in few words that Stop ends, a
// setting changed on a full card said to be lost, and the factory reset that ends in switching
// off and a fresh runtime folder at the next start.
#include "documents/front/tests/small_card.h"
#include "tests/e2e/cVocamorProcess.h"
#include "tests/e2e/e2e_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace e2e_steps;

constexpr const char kExportFile[] = "/External Card/KVRA settings/kvra_settings.xml";

}  // namespace

TEST(ServiceMenu, SettingsSavedToTheCardComeBackAfterAChange)
{
  cVocamorProcess vocamor;
  ASSERT_TRUE(vocamor.startInAdvancedControl({{"sleep_after", 60}}));

  ASSERT_NO_FATAL_FAILURE(openService(vocamor));
  ASSERT_NO_FATAL_FAILURE(walk(vocamor, {{"down", {"MSGID_LOAD_ALL_SETTINGS"}}, {"down", {"MSGID_SAVE_ALL_SETTINGS"}}}));
  ASSERT_NO_FATAL_FAILURE(confirmServiceItem(vocamor, "MSGID_SAVE_ALL_SETTINGS"));
  ASSERT_NE(vocamor.spoken("MSGID_SUCCESSFULLY"), "");
  ASSERT_TRUE(vocamor.speaks({"MSGID_EXIT_MENU", "MSGID_MODE_BOOKS"}));
  ASSERT_TRUE(vocamor.root.exists(kExportFile));
  EXPECT_NE(vocamor.root.readFile(kExportFile).find("<db_key>sleep_after</db_key>"), std::string::npos);

  // Sleep after one minute becomes half a minute, committed with Left.
  ASSERT_NO_FATAL_FAILURE(openService(vocamor));
  ASSERT_NO_FATAL_FAILURE(walk(vocamor, {{"down", {"MSGID_LOAD_ALL_SETTINGS"}},
                                         {"down", {"MSGID_SAVE_ALL_SETTINGS"}},
                                         {"down", {"MSGID_SLEEP_BEFORE"}},
                                         {"right", {"MSGID_PARAM_CHANGE", "MSGID_1_2", "MSGID_MIN_1"}},
                                         {"down", {"MSGID_30", "MSGID_SEC_3"}},
                                         {"left", {"MSGID_DONE"}},
                                         {"stop", {"MSGID_EXIT_MENU", "MSGID_MODE_BOOKS"}}}));
  ASSERT_EQ(vocamor.setting("sleep_after"), "30");

  ASSERT_NO_FATAL_FAILURE(openService(vocamor));
  ASSERT_NO_FATAL_FAILURE(walk(vocamor, {{"down", {"MSGID_LOAD_ALL_SETTINGS"}}}));
  ASSERT_NO_FATAL_FAILURE(confirmServiceItem(vocamor, "MSGID_LOAD_ALL_SETTINGS"));
  ASSERT_NE(vocamor.spoken("MSGID_SUCCESSFULLY"), "");
  ASSERT_TRUE(vocamor.speaks({"MSGID_EXIT_MENU", "MSGID_MODE_BOOKS"}));
  EXPECT_EQ(vocamor.setting("sleep_after"), "60");
}

// A file of another device: 300 found stations whose numbers do not parse, and 300 favourite
// ones whose voice labels are not on the card. Each list's failures are one phrase (their
// count and the first three); Stop ends the second, and the import ends at once.
TEST(ServiceMenu, AnImportOfHundredsOfBadStationsSaysTheirCountAndStopEndsIt)
{
  cVocamorProcess vocamor;
  std::string found;
  std::string favourite;
  // Long names, each a while to say, within a file name's length.
  std::string longName;
  while (longName.size() < 200) longName += " длинная метка";
  for (int i = 1; i <= 300; ++i) {
    found += "<freq db_id=\"n" + std::to_string(i) + "\">10170</freq>";
    favourite += "<freq db_id=\"" + std::to_string(i) + "\" voicelabel=\"" + std::to_string(i) + longName + ".MP3\">8850</freq>";
  }
  vocamor.root.writeFile(kExportFile, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<player><meta/><settings>"
                                      "<found_stations>" + found + "</found_stations><fav_stations>" + favourite +
                                      "</fav_stations></settings></player>\n");
  vocamor.root.makeDir("/External Card/KVRA settings/LABELS/FAV");
  // Message level, where the import logs a report that Stop ended.
  vocamor.root.writeFile("/Internal Card/RUNTIME/loglevel.txt", "3");
  ASSERT_TRUE(vocamor.startInAdvancedControl());
  ASSERT_NO_FATAL_FAILURE(openService(vocamor));
  ASSERT_NO_FATAL_FAILURE(walk(vocamor, {{"down", {"MSGID_LOAD_ALL_SETTINGS"}}}));
  ASSERT_NO_FATAL_FAILURE(confirmServiceItem(vocamor, "MSGID_LOAD_ALL_SETTINGS"));
  EXPECT_TRUE(vocamor.speaks({"text Не удалось импортировать радиостанции", "MSGID_300",
                              "text /player/settings/found_stations/freq[1]",
                              "text /player/settings/found_stations/freq[2]",
                              "text /player/settings/found_stations/freq[3]", "MSGID_ERROR_IMPORT_FM_FOUND_SETTINGS"},
                             std::chrono::seconds(60)));
  ASSERT_TRUE(vocamor.speaks({"MSGID_VOICELBL_NOT_FOUND", "MSGID_300"}));
  ASSERT_TRUE(vocamor.tap("stop"));
  ASSERT_NE(vocamor.spoken("MSGID_ERROR_IMPORT_FM_FAV_SETTINGS"), "");
  ASSERT_TRUE(vocamor.speaks({"MSGID_ERROR"}));
  // The speech of a phrase is one task, whose items the transcript lists as it starts: that Stop
  // ended it shows in the log.
  EXPECT_TRUE(logged(vocamor, "CSettingsExport::_reportFmFailures: ended by Stop"));
  // The stations with labels are in the list all the same.
  EXPECT_EQ(firstLine(vocamor.query("SELECT COUNT(*) FROM [fav_stations]")), "300");
}

// The internal card is full: a setting changed in the menu cannot be stored, which is said in
// the words for a full card, and no "Done" follows.
TEST(ServiceMenu, ASettingChangedOnAFullCardIsSaidNotStored)
{
  cVocamorProcess vocamor;
  // The space query tells room enough, as when another writer filled the card meanwhile.
  vocamor.setEnvironment("VOCAMOR_INTERNAL_FREE_BYTES", std::to_string(8ull << 30));
  const std::string card = vocamor.root.hostPath("/Internal Card");
  const ::testing::AssertionResult made = small_card::makeSmallCard(card, 64u << 20);
  if (!made) GTEST_SKIP() << made.message();
  struct sRelease {
    std::string card;
    ~sRelease() { small_card::releaseCard(card); }
  } release{card};
  ASSERT_TRUE(vocamor.startInAdvancedControl({{"sleep_after", 60}}));
  ASSERT_TRUE(small_card::fillCard(card, 0));

  ASSERT_NO_FATAL_FAILURE(openService(vocamor));
  ASSERT_NO_FATAL_FAILURE(walk(vocamor, {{"down", {"MSGID_LOAD_ALL_SETTINGS"}},
                                         {"down", {"MSGID_SAVE_ALL_SETTINGS"}},
                                         {"down", {"MSGID_SLEEP_BEFORE"}},
                                         {"right", {"MSGID_PARAM_CHANGE", "MSGID_1_2", "MSGID_MIN_1"}},
                                         {"down", {"MSGID_30", "MSGID_SEC_3"}}}));
  ASSERT_TRUE(vocamor.tap("left"));
  ASSERT_NE(vocamor.spoken("MSGID_LOW_CARD_SPACE"), "");
  ASSERT_TRUE(vocamor.tap("stop"));
  ASSERT_TRUE(vocamor.speaks({"MSGID_EXIT_MENU", "MSGID_MODE_BOOKS"}));
  for (const std::string& line : vocamor.transcript.allLines()) {
    EXPECT_EQ(line.find("MSGID_DONE"), std::string::npos) << line;
    EXPECT_EQ(line.find("MSGID_DB_ERROR"), std::string::npos) << line;
  }
  vocamor.powerLoss();
  EXPECT_EQ(vocamor.setting("sleep_after"), "60");
}

TEST(ServiceMenu, FactoryResetSwitchesOffAndTheNextStartBuildsTheRuntimeFolderAnew)
{
  cVocamorProcess vocamor;
  ASSERT_TRUE(vocamor.startInAdvancedControl({{"sleep_after", 60}}));
  vocamor.root.writeFile("/Internal Card/RUNTIME/old-note.txt", "from before the reset");

  ASSERT_NO_FATAL_FAILURE(openService(vocamor));
  // The simulated board has Bluetooth, so its battery item comes before the update.
  ASSERT_NO_FATAL_FAILURE(walk(vocamor, {{"up", {"MSGID_BATTERY_RELP_CONFIRM"}},
                                         {"up", {"MSGID_PERFORM_UPDATE"}},
                                         {"up", {"MSGID_PROGRAM_VERSION"}},
                                         {"up", {"MSGID_UPDATE_FIRWARE"}},
                                         {"up", {"MSGID_FACTORY_RESET"}}}));
  ASSERT_NO_FATAL_FAILURE(walk(vocamor, {{"play", {"MSGID_WILLBE", "MSGID_FACTORY_RESET", "MSGID_SYSTEM_SHTDN",
                                                   "MSGID_CONFIRM_PLEASE"}}}));
  ASSERT_TRUE(vocamor.tap("play"));
  ASSERT_NE(vocamor.spoken("MSGID_RECORDS_TREATED"), "");
  EXPECT_TRUE(vocamor.control.waitEvent("poweroff", 30000));
  ASSERT_EQ(vocamor.waitExit(), 3);
  EXPECT_FALSE(vocamor.root.exists("/Internal Card/RUNTIME/old-note.txt"));
  EXPECT_FALSE(vocamor.root.exists("/Internal Card/RUNTIME/books2.db"));

  ASSERT_TRUE(vocamor.start());
  ASSERT_NE(vocamor.spoken("MSGID_SIVRA_READY"), "");
  EXPECT_TRUE(vocamor.root.exists("/Internal Card/RUNTIME/books2.db"));
  // A fresh store: the setting made before the reset is gone.
  EXPECT_NE(vocamor.setting("sleep_after"), "60");
}

TEST(ServiceMenu, AnUpdateFileOnTheCardRestartsThroughTheStarter)
{
  cVocamorProcess vocamor;
  // A program package whose version word is above any checklist number.
  vocamor.root.writeFile("/External Card/ce_u9999.ver", std::string("\xff\xff", 2));
  // Message level, where the scan logs what it found.
  vocamor.root.writeFile("/Internal Card/RUNTIME/loglevel.txt", "3");
  ASSERT_TRUE(vocamor.startInAdvancedControl());

  ASSERT_NO_FATAL_FAILURE(openService(vocamor));
  ASSERT_NO_FATAL_FAILURE(walk(vocamor, {{"up", {"MSGID_BATTERY_RELP_CONFIRM"}},
                                         {"up", {"MSGID_PERFORM_UPDATE"}},
                                         {"up", {"MSGID_PROGRAM_VERSION"}},
                                         {"up", {"MSGID_UPDATE_FIRWARE"}}}));
  ASSERT_NO_FATAL_FAILURE(confirmServiceItem(vocamor, "MSGID_UPDATE_FIRWARE"));
  ASSERT_NE(vocamor.spoken("MSGID_CHECK_UPDATES"), "");
  ASSERT_NE(vocamor.spoken("MSGID_REBOOT_SCHEDULED"), "");
  EXPECT_EQ(vocamor.waitExit(), 1);
  EXPECT_NE(vocamor.logText().find("CAB candidate 65535 >= current"), std::string::npos);
}
