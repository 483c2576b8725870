/*
 * Holds the one shared slot of factory-test hooks, made on first use.
 */
#include "connectivity/otk/otk_hooks.h"

cHookSlot<OtkHooks>& otk_hooks()
{
  static cHookSlot<OtkHooks> slot;
  return slot;
}
