// Where the battery test of the production line keeps its log: a file in the test card's
// folder, named by otk.ini. Start-up records the path; nothing is written to it yet.
#pragma once

#include <string>

struct OtkBatteryTestLog {
  std::string path;  // "/External Card/OTK/" + the name; empty when disabled
  bool enabled = false;
};

// Records the log "/External Card/OTK/" + name when that folder exists and the name is a plain
// file name (no separator, not "." or ".."); otherwise clears the record. Whether it is recorded.
bool OtkSetBatteryTestLog(const std::string& name);

// At program start: the name from [battery_test] logfile of otk.ini when a test or reflash card
// is in and the file exists, "battery.log" when it is empty or missing; then
// OtkSetBatteryTestLog. Its result.
bool OtkInitBatteryTestLog();

// The recorded log.
OtkBatteryTestLog otkBatteryTestLog();
