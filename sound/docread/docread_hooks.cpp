/*
 * Keeps the document reader's hook slot and answers build 0 while it is empty.
 */
#include "sound/docread/docread_hooks.h"

cHookSlot<DocReadHooks>& docread_hooks()
{
  static cHookSlot<DocReadHooks> slot;
  return slot;
}

unsigned docread_firmware_build()
{
  const DocReadHooks hooks = docread_hooks().get();
  return hooks.firmwareBuild ? hooks.firmwareBuild() : 0;
}
