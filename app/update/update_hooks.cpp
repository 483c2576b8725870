/*
 * One slot is built on the first call and shared by all callers.
 */
#include "app/update/update_hooks.h"

cHookSlot<UpdateWebHooks>& update_web_hooks()
{
  static cHookSlot<UpdateWebHooks> slot;
  return slot;
}
