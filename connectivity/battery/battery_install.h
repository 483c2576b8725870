// Hands the battery's learned-data upkeep to the lower subsystems that call it: the player
// events' hourly poll and the settings menu's battery-replaced action.
#pragma once

// Fills the key path's batteryPoll and the menus' batteryReplacedConfirm, keeping every other
// hook as installed. Call at start-up before the main cycle; the start-up restore itself
// (battery_on_startup) is the caller's own step.
void batteryInstallServices();
