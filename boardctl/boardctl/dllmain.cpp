/*
 * Opens the GPIO driver, the jack events and the I2C bus lock on attach and closes them in reverse
 * order on detach, with g_loaded, guarded by g_loadLock, making repeated calls harmless.
 */
#include "boardctl/boardctl/dllmain.h"

#include "boardctl/audio_max/max98089.h"
#include "boardctl/bus/board_gpio.h"
#include "boardctl/bus/i2c_bus.h"
#include "boardctl/log/boardlog.h"
#include "platform/wince/lasterror.h"

#include <mutex>

namespace {

std::mutex g_loadLock;
bool g_loaded = false;

bool processAttach()
{
  if (!gpio_handle_open()) {
    log_debug_printf("%s: Error create \"GPI1:\" err:%x\r\n", "DllMain", GetLastError());
    return false;
  }
  if (max_CreateEvents() && I2CBusLockInit()) return true;
  // The bus lock is made last, so a failure leaves just the events and the GPIO handle to undo.
  max_CloseEvents();
  gpio_handle_close();
  return false;
}

void processDetach()
{
  I2CBusLockDeinit();
  max_CloseEvents();
  gpio_handle_close();
}

}  // namespace

extern "C" BOOL DllMain(HANDLE, DWORD reason, LPVOID)
{
  std::lock_guard<std::mutex> guard(g_loadLock);
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      // A failed attach leaves the flag false, so the next call tries again.
      if (!g_loaded) g_loaded = processAttach();
      return g_loaded ? TRUE : FALSE;
    case DLL_PROCESS_DETACH:
      if (g_loaded) processDetach();
      g_loaded = false;
      return TRUE;
    default:
      return TRUE;
  }
}

bool boardctl_load()
{
  return DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr) != FALSE;
}
