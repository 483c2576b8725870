/*
 * Holds the one hook slot in a function-local static, built on the first call, so the installer
 * and the callers share it.
 */
#include "connectivity/qvwifi/qvwifi_hooks.h"

cHookSlot<QvwifiHooks>& qvwifi_hooks()
{
  static cHookSlot<QvwifiHooks> slot;
  return slot;
}
