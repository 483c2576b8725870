// The service actions behind the settings menu's service items, and the wipe of the runtime
// folder that the start-up's factory-reset road runs. The play actions have the menu's play
// callback form: true keeps the menu open, false leaves it; the log-level item's step
// callbacks have the step form. Everything runs on the main thread inside the menu.
#pragma once

// Closes the program log and deletes "/Internal Card/RUNTIME" with everything in it, speaking
// nothing; true when nothing failed (a missing folder is nothing to do).
bool WipeRuntimeFolder();

// Leaves the marker "/Internal Card/RUNTIME/defreset.bin", empties the runtime folder under
// the progress sound, says how many items were treated and how many stayed, deletes books2.db
// and the folder and switches the device off. Returns (with "MSGID_ERROR" said) only when the
// marker could not be written or the device did not switch off. Returns 1.
int DoFactoryReset();

// "MSGID_FACTORY_RESET": asks, then DoFactoryReset, "MSGID_DONE" and the restart request;
// false after a reset (leave the menu), true when the user declined.
bool FactoryResetAction(int context, void* object);

// "MSGID_TMPFILES_REMOVING": cleans the download cache (asking first), compacts books2.db,
// says done and the free-space state of the internal card. True.
bool RemoveTempFilesAction(int context, void* object);

// "MSGID_DEBUGLEVEL" (Play): says the current log threshold, "MSGID_DEBUGLEVEL0" to
// "MSGID_DEBUGLEVEL5". True.
bool DebugLevelAction(int context, void* object);

// The log-level item's steps: raise (up to 4) or lower (down to 0) the threshold, pass it to
// the board and store it in "loglevel.txt", then say the threshold.
void DebugLevelUpAction(int context, void* object);
void DebugLevelDownAction(int context, void* object);

// Logs the modules of the process by base address, as a log export records them.
void logModuleDump();

// "MSGID_LOG_EXPORT": copies "/Internal Card/RUNTIME/LOGS" into a new "LOGn" folder on the
// external card and offers to delete the logs afterwards. True.
bool LogExportAction(int context, void* object);

// "MSGID_REFLASH_ESP32": on the board with Bluetooth, stops downloads and Wi-Fi, prepares the
// Bluetooth module for reflashing from outside and waits, beeping, until Stop; then the
// Bluetooth worker runs again. True; on another board the error signal and false.
bool Esp32ReflashAction(int context, void* object);

// The wait of a reflash from outside: the long-operation beep until Stop (other keys, time-outs
// and player events leave it running), then the stop prompt.
void beepUntilStop();
