/*
 * Installs the card mode reader by copying each current hook set, changing one entry and putting
 * the whole set back.
 */
#include "connectivity/otk/otk_services.h"

#include "app/keyboard/keyboard_hooks.h"
#include "app/menus/menu_hooks.h"
#include "connectivity/otk/otk_card.h"

#include <utility>

void otkInstallServices()
{
  KeyboardHooks keyboard = keyboard_hooks();
  keyboard.otkCardMode = &OtkGetCardMode;
  keyboard_hooks_install(std::move(keyboard));
  MenuHooks menus = menu_hooks();
  menus.otkCardMode = &OtkGetCardMode;
  menu_hooks_install(std::move(menus));
}
