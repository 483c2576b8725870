/*
 * Keeps the single hook slot in a function-local static, built on first call.
 */
#include "storage/inetbooks/inetbook_hooks.h"

cHookSlot<InetBookHooks>& inetbook_hooks() {
  static cHookSlot<InetBookHooks> slot;
  return slot;
}
