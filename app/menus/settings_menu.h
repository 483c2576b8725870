// The settings menu: the tree of the player's settings with its board variants, opened by the
// ContextMenu key, and the service actions that belong to it. Items whose callbacks belong to
// other subsystems (network, clock, radio, recorder, Bluetooth, update and service) are in the
// tree from the start; those subsystems fill in their callbacks through settings_menu_item.
#pragma once

#include "app/menus/MenuElement.h"

// Sets the children of both roots and of the service submenu to the board's variant; true on
// boards of kind 2 (Bluetooth, the Wi-Fi module reflash, the battery replacement item).
bool selectSettingsMenuVariant();

// Opens the settings menu (the service root when a factory-test card is present); the result
// of EnterMenu. The settings mode runs it.
int enterSettingsMenu();

// The tree's item with that message id (either variant), for filling in its callbacks; null
// when there is none.
MenuElement* settings_menu_item(const char* msgid);

// The root the menu opens: 1 ordinary, 2 with a factory-test card.
MenuElement* settings_menu_root(int which);

// Actions of "MSGID_SAVE_ALL_SETTINGS" and "MSGID_LOAD_ALL_SETTINGS"; false, so that the
// settings menu closes after them. Until the settings export installs its work they ask
// nothing, play the error signal and return true, as the other service actions without their
// subsystem do.
bool onPressPlayButtonSaveAllSettings(int context, void* object);
bool onPressPlayButtonLoadAllSettings(int context, void* object);
