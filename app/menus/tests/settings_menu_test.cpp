// The settings menu: its board variants, a walk by keys that changes a setting inside the
// edit, the save action that closes the menu, and the RUNTIME folder tree.
#include "app/menus/menu_hooks.h"
#include "app/menus/runtime_folders.h"
#include "app/menus/settings_menu.h"
#include "app/menus/tests/menu_fixture.h"
#include "app/log/sdlog.h"
#include "app/settings/cSettingsRuntime.h"

#include <filesystem>
#include <functional>

using namespace menu_test;

namespace {

// Walks the null-terminated array of child pointers and copies each message id in menu order, so
// the callers can check the first and last items. An element with no child array gives an empty
// list.
std::vector<std::string> childIds(const MenuElement* element)
{
  std::vector<std::string> ids;
  for (MenuElement** child = element->m_children; child != nullptr && *child != nullptr; ++child)
    ids.push_back((*child)->m_msg_on_select);
  return ids;
}

bool contains(const std::vector<std::string>& ids, const std::string& id)
{
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The hooks are program-wide, so the fixture takes out whatever was installed, starts each test
// with an empty set and puts the earlier set back at the end. A test that needs a board calls
// installBoard itself.
class cSettingsMenuTest : public cMenuTest {
protected:
  cSettingsMenuTest() : m_previous(menu_hooks_install({})) {}
  ~cSettingsMenuTest() override { menu_hooks_install(std::move(m_previous)); }

  // Replaces the whole hook set, so hooks not assigned here are empty afterwards. The two numbers
  // are captured by value because the hooks are called after this function has returned. The save
  // hook holds the fixture pointer, which stays valid because the destructor swaps the hooks out
  // before the members go.
  void installBoard(int kind, int cardMode)
  {
    MenuHooks hooks;
    hooks.boardKind = [kind] { return kind; };
    hooks.otkCardMode = [cardMode] { return cardMode; };
    hooks.saveAllSettings = [this] { m_saveLevel = sdlog_get_level(); };
    menu_hooks_install(hooks);
  }

  MenuHooks m_previous;
  // Log level seen inside the save hook; -1 means that the hook has not run.
  int m_saveLevel = -1;
};

// Only kind 2 is expected to have the Bluetooth, battery and reflash items. Kinds 1 and 3 lie on
// either side of it, so a comparison such as "2 or higher" would fail here.
TEST_F(cSettingsMenuTest, BoardVariantsAddBluetoothReflashAndBattery)
{
  const struct {
    int kind;
    bool bluetooth;
  } cases[] = {{1, false}, {2, true}, {3, false}};
  for (const auto& c : cases) {
    installBoard(c.kind, 0);
    // The variant is selected after the board is installed and before the lists are read, because
    // the expectations below depend on the installed kind.
    EXPECT_EQ(selectSettingsMenuVariant(), c.bluetooth) << c.kind;
    const auto root1 = childIds(settings_menu_root(1));
    const auto root2 = childIds(settings_menu_root(2));
    const auto service = childIds(settings_menu_item("MSGID_SERVICE"));
    EXPECT_EQ(contains(root1, "MSGID_BT_PARAMS"), c.bluetooth) << c.kind;
    EXPECT_EQ(contains(service, "MSGID_BATTERY_RELP_CONFIRM"), c.bluetooth) << c.kind;
    EXPECT_EQ(root2.front() == "MSGID_REFLASH_ESP32", c.bluetooth) << c.kind;
    // Root 2 differs in length only by the reflash item at its front: one more than root 1 with
    // Bluetooth, the same number without.
    EXPECT_EQ(root1.size() + (c.bluetooth ? 1 : 0), root2.size()) << c.kind;
    EXPECT_EQ(root1.front(), "MSGID_NETWORK_CFGS");
    EXPECT_EQ(root1.back(), "MSGID_SET_TIME");
  }
}

// The menu runs on its own thread while this one sends keys. Waiting for each announcement keeps
// the two in step, so a key is not sent before the menu has reached the expected item.
TEST_F(cSettingsMenuTest, WalkChangesSleepAfterInsideTheEditAndStopRestoresIt)
{
  known({"MAIN_MENU", "EXIT_MENU", "NETWORK_CFGS", "GENERAL_SETTINGS", "SET_ALARM", "FM_SETTINGS",
         "PLAY_STTINGS", "RECORD_PARAMS", "SERVICE", "MEMORY_USAGE", "SLEEP_BEFORE",
         "PARAM_CHANGE", "1_2", "MIN_1", "30", "SEC_3", "SET_TIME"});
  installBoard(1, 0);
  cSettingsRuntime& settings = *cSettingsRuntime::getInstance(true);
  settings.setInt("sleep_after", 45, true);
  auto result = run([] { return enterSettingsMenu(); });
  ASSERT_TRUE(heard("MAIN_MENU"));
  ASSERT_TRUE(heard("NETWORK_CFGS"));
  for (const char* id : {"GENERAL_SETTINGS", "SET_ALARM", "FM_SETTINGS", "PLAY_STTINGS",
                         "RECORD_PARAMS", "SERVICE"}) {
    key(KBD_BIT_JOYSTICK_UP);
    ASSERT_TRUE(heard(id));
  }
  key(KBD_BIT_JOYSTICK_RIGHT);
  ASSERT_TRUE(heard("MEMORY_USAGE"));
  // The items passed on the way are not listened for; key() still holds each press back until the
  // engine has taken the one before. The count of nine depends on the order and number of the
  // service items and must change with them.
  for (int i = 0; i < 9; ++i) key(KBD_BIT_JOYSTICK_UP);  // no battery item on this board
  ASSERT_TRUE(heard("SLEEP_BEFORE"));
  key(KBD_BIT_JOYSTICK_RIGHT);
  ASSERT_TRUE(heard("PARAM_CHANGE"));
  key(KBD_BIT_JOYSTICK_UP);
  // The step runs on the menu's thread, so the store is read only after the new value has been
  // spoken. One step up from 45 gives 60, which is already in the store while the edit is still
  // open.
  ASSERT_TRUE(heard("MIN_1"));
  EXPECT_EQ(settings.getInt("sleep_after", -1), 60);
  // One Stop both cancels the edit and leaves the menu. The store is read after the run has ended,
  // when the old value 45 must be back.
  key(KBD_BIT_STOP);
  EXPECT_EQ(finished(result), 0);
  EXPECT_TRUE(heard("EXIT_MENU"));
  EXPECT_EQ(settings.getInt("sleep_after", -1), 45);
}

// The level starts at 1, so the 3 recorded by the hook shows that it is raised for the save, and
// the 1 read at the end shows that it is put back. The action returns false, turned into 0 here,
// to close the menu.
TEST_F(cSettingsMenuTest, SaveAllSettingsRunsAtMessageLevelAndClosesTheMenu)
{
  known({"WILLBE", "SAVE_ALL_SETTINGS", "CONFIRM_PLEASE"});
  installBoard(1, 0);
  sdlog_set_level(1);
  auto result = run([] { return onPressPlayButtonSaveAllSettings(0, nullptr) ? 1 : 0; });
  ASSERT_TRUE(heard("CONFIRM_PLEASE"));
  key(KBD_BIT_PLAY);
  EXPECT_EQ(finished(result), 0);
  EXPECT_EQ(m_saveLevel, 3);
  EXPECT_EQ(sdlog_get_level(), 1);
}

// Each action is played twice: first with no hooks, then with only its own hook installed.
TEST_F(cSettingsMenuTest, ServiceActionsRunTheirSubsystemsWorkOrElseOnlyGiveTheErrorSignal)
{
  known({"WILLBE", "SAVE_ALL_SETTINGS", "LOAD_ALL_SETTINGS", "CONFIRM_PLEASE"});
  std::vector<std::string> ran;
  const struct {
    const char* msgid;
    std::function<void(MenuHooks&)> install;
    bool asks;     // asks for confirmation before the work
    bool closes;   // the action closes the menu after its work
  } cases[] = {
      {"MSGID_MEMORY_USAGE", [&ran](MenuHooks& h) { h.reportStorageUsage = [&ran] { ran.push_back("usage"); }; },
       false, false},
      {"MSGID_BATTERY_RELP_CONFIRM",
       [&ran](MenuHooks& h) { h.batteryReplacedConfirm = [&ran] { ran.push_back("battery"); }; }, false, false},
      {"MSGID_VALIDATE_DATA",
       [&ran](MenuHooks& h) { h.integrityCheck = [&ran](int verbose) { ran.push_back("check " + std::to_string(verbose)); }; },
       false, false},
      {"MSGID_SAVE_ALL_SETTINGS", [&ran](MenuHooks& h) { h.saveAllSettings = [&ran] { ran.push_back("save"); }; },
       true, true},
      {"MSGID_LOAD_ALL_SETTINGS", [&ran](MenuHooks& h) { h.loadAllSettings = [&ran] { ran.push_back("load"); }; },
       true, true},
  };
  // Runs parallel to the cases: entry i is what the hook of case i records. "check 1" also fixes
  // the argument that the integrity check receives.
  const std::vector<std::string> work = {"usage", "battery", "check 1", "save", "load"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    MenuElement* item = settings_menu_item(c.msgid);
    ASSERT_NE(item, nullptr) << c.msgid;
    ASSERT_NE(item->m_onPressPlayButton, nullptr) << c.msgid;
    const MenuPlayFn play = item->m_onPressPlayButton;

    menu_hooks_install({});
    // Result dropped on purpose: it clears what was spoken earlier, so that the next reading holds
    // this action's output alone.
    spoken();
    auto unavailable = run([play] { return play(0, nullptr) ? 1 : 0; });
    // No key is sent in this half. An action that asked for confirmation before finding its hook
    // empty would keep waiting, and finished() would give -1 instead of 1.
    EXPECT_EQ(finished(unavailable), 1) << c.msgid << ": the menu stays";
    const Ids alone = spoken();
    ASSERT_EQ(alone.size(), 1u) << c.msgid;
    // A search limited to position 0 is a prefix test, so further text after the signal number is
    // accepted.
    EXPECT_EQ(alone[0].rfind("signal 4", 0), 0u) << c.msgid << ": " << alone[0];
    EXPECT_TRUE(ran.empty()) << c.msgid;

    MenuHooks hooks;
    c.install(hooks);
    menu_hooks_install(hooks);
    auto available = run([play] { return play(0, nullptr) ? 1 : 0; });
    if (c.asks) {
      ASSERT_TRUE(heard("CONFIRM_PLEASE")) << c.msgid;
      key(KBD_BIT_PLAY);
    }
    EXPECT_EQ(finished(available), c.closes ? 0 : 1) << c.msgid;
    // Comparing the whole list shows that the work ran exactly once and that nothing else was
    // recorded.
    EXPECT_EQ(ran, std::vector<std::string>{work[i]}) << c.msgid;
    for (const std::string& id : spoken()) EXPECT_NE(id.rfind("signal", 0), 0u) << c.msgid << ": " << id;
    // The next case expects an empty list while its hook is missing.
    ran.clear();
  }
}

// Nested paths such as FMRADIO/LABELS/TV show that parent folders are created as well. The paths
// are those of the device, turned into host paths for the check.
TEST_F(cSettingsMenuTest, RuntimeFoldersAreCreatedAndASecondRunKeepsThem)
{
  createRuntimeFolders();
  for (const char* folder : {"LOGS", "CACHE3", "TMP", "FMRADIO/LABELS/TV", "VOICELABELS/BOOKS",
                             "RECORDS/\xd0\x97\xd0\xb0\xd0\xbf\xd0\xb8\xd1\x81\xd0\xb8 "
                             "\xd1\x80\xd0\xb0\xd0\xb4\xd0\xb8\xd0\xbe\xd0\xbf\xd1\x80\xd0\xb8"
                             "\xd1\x91\xd0\xbc\xd0\xbd\xd0\xb8\xd0\xba\xd0\xb0"})
    EXPECT_TRUE(std::filesystem::is_directory(m_root.hostPath(std::string("/Internal Card/RUNTIME/") + folder)))
        << folder;
  // A second run finds everything in place and changes nothing.
  createRuntimeFolders();
  EXPECT_TRUE(std::filesystem::is_directory(m_root.hostPath("/Internal Card/RUNTIME/OFFBOOKS")));
}

}  // namespace
