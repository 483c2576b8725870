/*
 * Holds the process's single set of key-path hooks, which both functions reach through one slot.
 */
#include "app/keyboard/keyboard_hooks.h"

#include "app/hooks/cHookSlot.h"

namespace {

cHookSlot<KeyboardHooks> g_slot;

}  // namespace

KeyboardHooks keyboard_hooks_install(KeyboardHooks hooks)
{
  return g_slot.install(std::move(hooks));
}

KeyboardHooks keyboard_hooks()
{
  return g_slot.get();
}
