// The battery exports: the gauge exists on hardware kind 320 only; every other kind answers
// false without touching the bus.
#include "boardctl/MAX17055/CMAX17055.h"
#include "boardctl/boardctl/boardctl.h"
#include "boardctl/log/boardlog.h"
#include "boardctl/stm32/stm32.h"

namespace {

// Guards the exported battery functions by hardware kind and logs their entry and exit. Each
// export calls hasGauge first, and && skips the driver when it says no; result then turns the
// outcome into 1 or 0 for C callers.
bool hasGauge(const char* name)
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_GAUGE, "%s+", name);
  return stm32HardwareKind() == STM32_KIND_320;
}

// The ok argument is worked out before the call, so the driver has finished by the time the exit
// line is logged.
int result(const char* name, bool ok)
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_GAUGE, "%s- return %s", name, ok ? "true" : "false");
  return ok ? 1 : 0;
}

}  // namespace

extern "C" int getBatteryState(BatteryState* state)
{
  return result(__func__, hasGauge(__func__) && max17055().getBatteryState(state));
}

extern "C" int retrieveBatteryLearnedParams(char* buffer)
{
  return result(__func__, hasGauge(__func__) && max17055().retrieveBatteryLearnedParams(buffer));
}

extern "C" int restoreBatteryLearnedParams(const char* text)
{
  return result(__func__, hasGauge(__func__) && max17055().restoreBatteryLearnedParams(text));
}

extern "C" int quickStartBattery(int designCapacity, int reinit)
{
  return result(__func__, hasGauge(__func__) && max17055().quickStartBattery(designCapacity, reinit != 0));
}
