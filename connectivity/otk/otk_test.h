// The factory test run from its card with the help key: FM band scan, keyboard, USB playback,
// the test Wi-Fi network, then the list of step tests; when the whole list has run, the device
// is reset to its factory state and switched off.
#pragma once

#include "boardctl/WiFiEx/wifi_records.h"
#include "connectivity/otk/otk_ini.h"
#include "connectivity/otk/otk_runner.h"

#include <vector>

// The list of step tests, in order.
const std::vector<OtkTestEntry>& otkTestList();

// The checks before anything is tested: the card is a test card, "rate_aloud" is 9, otk.ini is
// read (or written with the defaults) and does not disable the test, and the test network fits
// the module's record. False when the test must not run.
bool otkPrepare(OtkIni& ini, WifiNetConfig& network);

// Runs the whole test; 1 when the list ran to its end, 0 otherwise.
int _TestOtk();

// Closes the log, says "MSGID_FACTORY_RESET", resets the device to its factory state (which
// switches it off) and, should it still run, offers to switch off.
void otkFactoryResetAndPowerOff();

// _TestOtk, then otkFactoryResetAndPowerOff when it ran to its end.
void OtkTestAndFactoryReset();
