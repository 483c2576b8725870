/*
 * Holds the one hook slot, built when first asked for.
 */
#include "sound/player/player_hooks.h"

cHookSlot<PlayerHooks>& player_hooks()
{
  static cHookSlot<PlayerHooks> slot;
  return slot;
}
