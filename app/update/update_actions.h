// The settings menu's update actions, with the menu's action signature: true keeps the menu
// open, false closes it.
#pragma once

// Speaks the version report of hardware, system, program, module firmware and serial.
bool AloudVersionsAction(int context, void* object);

// Asks "update the firmware?" and on yes runs the update from the external card; false when
// it requested the restart, so that the menu closes for it.
bool UpdateFirmwareAction(int context, void* object);

// Runs the online update; false after a successful one, so that the menu closes for the
// restart it requested.
bool PerformUpdateAction(int context, void* object);
