/*
 * Answers power queries from one stored byte, the AC line state, which a setter replaces and each
 * successful query copies into a freshly cleared record. The battery fields get fixed unknown
 * values.
 */
#include "platform/wince/power.h"

#include "platform/wince/lasterror.h"

#include <atomic>

namespace {

// Atomic, so the setter and queries may run on different threads without a lock.
std::atomic<BYTE> g_acLineStatus{AC_LINE_OFFLINE};

}  // namespace

BOOL GetSystemPowerStatusEx(PSYSTEM_POWER_STATUS_EX status, BOOL)
{
  if (status == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *status = SYSTEM_POWER_STATUS_EX{};
  status->ACLineStatus = g_acLineStatus.load();
  status->BatteryFlag = BATTERY_FLAG_UNKNOWN;
  status->BatteryLifePercent = BATTERY_PERCENTAGE_UNKNOWN;
  status->BatteryLifeTime = BATTERY_LIFE_UNKNOWN;
  status->BatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
  status->BackupBatteryFlag = BATTERY_FLAG_UNKNOWN;
  status->BackupBatteryLifePercent = BATTERY_PERCENTAGE_UNKNOWN;
  status->BackupBatteryLifeTime = BATTERY_LIFE_UNKNOWN;
  status->BackupBatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
  return TRUE;
}

void wince_set_ac_line_status(BYTE status)
{
  g_acLineStatus.store(status);
}
