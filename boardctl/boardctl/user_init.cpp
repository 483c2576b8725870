// The one-time bring-up of the board and its counterpart.
#include "boardctl/boardctl/board_objects.h"
#include "boardctl/boardctl/boardctl.h"
#include "boardctl/boardctl/bringup.h"
#include "boardctl/boardctl/dllmain.h"
#include "boardctl/boardctl/user_ini.h"
#include "boardctl/clb/ClbThread.h"
#include "boardctl/clb/user_state.h"
#include "boardctl/log/CLoggerQueue.h"
#include "boardctl/log/boardlog.h"
#include "boardctl/power_monitor/power_monitor.h"
#include "boardctl/stm32/stm32.h"

#include <cstdint>

namespace {

constexpr const char* kUserInit = "user_init";

// The codec's part of the bring-up; it runs also when the callback thread could not be made.
// A codec that fails takes the initialised state back, so the exports keep refusing.
bool finishBringUp()
{
  prepareCodecPins();
  if (!startCodec()) {
    g_bInitialized = false;
    return false;
  }
  copyWifiOverlap();
  if (stm32HardwareKind() == STM32_KIND_320) nfc_object_create();
  return g_bInitialized;
}

}  // namespace

extern "C" int user_init(USER_CLB callback, LogSink sink, int level)
{
  if (g_bInitialized || callback == nullptr || sink == nullptr) return 0;
  if (!boardctl_load()) return 0;
  log_level_set(level);
  GetLogger()->start(sink);
  BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_CORE, "%s+ sUSER_clb = 0x%.8X", kUserInit,
       static_cast<unsigned>(reinterpret_cast<uintptr_t>(callback)));
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_CORE, "%s: Built on %s %s", kUserInit, __DATE__, __TIME__);
  user_ini_read();
  // Without the callback thread the bring-up skips to the codec and answers false.
  if (clb_start(callback)) {
    if (!bringUpBoard() || !startDrivers()) return 0;
    g_bInitialized = true;
  }
  const bool initialised = finishBringUp();
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s- return = %s", kUserInit, initialised ? "true" : "false");
  return initialised ? 1 : 0;
}

extern "C" int user_deinit()
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s+", __func__);
  // First, while the link, the bus and the callback thread they use are still there.
  power_monitor_stop();
  stopDrivers();
  stm32Deinit();
  clb_stop();
  g_bInitialized = false;
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s-", __func__);
  GetLogger()->stop();
  return 1;
}
