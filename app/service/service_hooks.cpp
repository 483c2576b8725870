/*
 * Holds the one hook slot, built on the first call.
 */
#include "app/service/service_hooks.h"

cHookSlot<ServiceHooks>& service_hooks()
{
  static cHookSlot<ServiceHooks> slot;
  return slot;
}
