/*
 * Keeps one record of where the battery test log belongs, guarded by a lock. Start-up takes the
 * name from otk.ini or falls back to "battery.log", and the setter checks the name and the folder
 * before it replaces the record. Readers get a copy, so they hold no lock while using it.
 */
#include "connectivity/otk/otk_battery_log.h"

#include "app/log/sdlog.h"
#include "app/win32any/file_ops.h"
#include "app/win32any/io_errors.h"
#include "app/win32any/win_files.h"
#include "connectivity/otk/otk_card.h"
#include "connectivity/otk/otk_ini.h"

#include <mutex>

namespace {

std::mutex g_logLock;
OtkBatteryTestLog g_log;

// The name comes from a file on a card: it may only name a file inside the test folder.
bool isPlainName(const std::string& name)
{
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos;
}

}  // namespace

bool OtkSetBatteryTestLog(const std::string& name)
{
  OtkBatteryTestLog log;
  if (!isPlainName(name)) {
    sdlog_error("OtkSetBatteryTestLog: refused log name of %zu bytes", name.size());
  } else if (is_directory_a(kOtkFolder, eIoReportQuietMissing, true)) {
    log.path = std::string(kOtkFolder) + "/" + name;
    log.enabled = true;
  }
  std::lock_guard<std::mutex> lock(g_logLock);
  // Assigned on failure too, so a refused name or a missing folder also clears an earlier log.
  g_log = log;
  return log.enabled;
}

bool OtkInitBatteryTestLog()
{
  OtkIni ini;
  // When the read fails, the name in ini stays empty and the default below applies.
  if (OtkGetCardMode() != eOtkCardNone && win_path_exists(kOtkIniPath)) otkIniRead(kOtkIniPath, ini);
  const std::string name = ini.batteryLogFile.empty() ? "battery.log" : ini.batteryLogFile;
  const bool recorded = OtkSetBatteryTestLog(name);
  sdlog_message("OtkInitBatteryTestLog: %s", recorded ? otkBatteryTestLog().path.c_str() : "off");
  return recorded;
}

OtkBatteryTestLog otkBatteryTestLog()
{
  std::lock_guard<std::mutex> lock(g_logLock);
  return g_log;
}
