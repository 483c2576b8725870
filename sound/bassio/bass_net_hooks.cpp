#include "sound/bassio/bass_net_hooks.h"

cHookSlot<BassNetHooks>& bass_net_hooks()
{
  static cHookSlot<BassNetHooks> slot;
  return slot;
}
