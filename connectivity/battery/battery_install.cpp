/*
 * Copies each installed hook table, changes one battery entry and installs the table again, so
 * hooks set earlier survive this step.
 */
#include "connectivity/battery/battery_install.h"

#include "app/keyboard/keyboard_hooks.h"
#include "app/menus/menu_hooks.h"
#include "connectivity/battery/cBatteryLearnedData.h"

#include <utility>

void batteryInstallServices()
{
  KeyboardHooks keys = keyboard_hooks();
  keys.batteryPoll = battery_poll;
  keyboard_hooks_install(std::move(keys));
  MenuHooks menus = menu_hooks();
  menus.batteryReplacedConfirm = [] { battery_replced_confirm(); };
  menu_hooks_install(std::move(menus));
}
