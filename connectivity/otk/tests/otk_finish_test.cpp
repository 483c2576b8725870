// The end of a complete test: the factory reset speaks, empties the runtime folder and switches
// the device off; and the card mode reaches the key path and the menus.
#include "app/keyboard/keyboard_hooks.h"
#include "app/menus/menu_hooks.h"
#include "connectivity/otk/otk_services.h"
#include "connectivity/otk/otk_test.h"
#include "connectivity/otk/tests/otk_fixture.h"

#include <gtest/gtest.h>

using namespace otk_test;
using service_test::cBoardJournal;

namespace {

class OtkFinish : public cOtkTest {};

}  // namespace

TEST_F(OtkFinish, FactoryResetSwitchesTheDeviceOff)
{
  m_root.writeFile("/Internal Card/RUNTIME/LOGS/LOG00001.TXT", "line\n");
  otkFactoryResetAndPowerOff();
  const Ids said = spoken();
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said.front(), "FACTORY_RESET");
  EXPECT_EQ(cBoardJournal::instance().take(), std::vector<std::string>{"power_off"});
  const auto runtime = runtimeAtPowerOff();
  EXPECT_TRUE(!runtime.has_value() || runtime->count("LOGS/LOG00001.TXT") == 0) << "the log outlived the reset";
}

TEST_F(OtkFinish, CardModeReachesTheKeyPathAndTheMenus)
{
  const KeyboardHooks keyboardBefore = keyboard_hooks();
  const MenuHooks menusBefore = menu_hooks();
  otkInstallServices();
  insertTestCard();
  EXPECT_EQ(keyboard_hook_or(keyboard_hooks().otkCardMode, -1), 1);
  EXPECT_EQ(menu_hook_call(menu_hooks().otkCardMode), 1);
  keyboard_hooks_install(keyboardBefore);
  menu_hooks_install(menusBefore);
}
