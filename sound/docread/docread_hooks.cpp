#include "sound/docread/docread_hooks.h"

cHookSlot<DocReadHooks>& docread_hooks()
{
  static cHookSlot<DocReadHooks> slot;
  return slot;
}
