// The service submenu by keys: every setting saved to the card and loaded back after a change,
// and the factory reset that ends in switching off and a fresh runtime folder at the next start.
#include "tests/e2e/cVocamorProcess.h"
#include "tests/e2e/e2e_steps.h"

#include <gtest/gtest.h>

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
