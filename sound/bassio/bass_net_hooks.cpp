/*
 * Holds the one process-wide hook slot, built on first use, and the Wi-Fi switch-off that calls
 * through it.
 */
#include "sound/bassio/bass_net_hooks.h"

#include "app/log/sdlog.h"

cHookSlot<BassNetHooks>& bass_net_hooks()
{
  static cHookSlot<BassNetHooks> slot;
  return slot;
}

void wifiDisconnect()
{
  sdlog_message("%s(%u) EnterCriticalSection", "wifiDisconnect", 711u);
  if (const auto powerOff = bass_net_hooks().get().wifiPowerOff) powerOff();
  sdlog_message("%s(%u) LeaveCriticalSection", "wifiDisconnect", 713u);
}
