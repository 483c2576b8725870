/*
 * Holds one shared set of menu hooks, replaced by installing and read as a copy.
 */
#include "app/menus/menu_hooks.h"

#include "app/hooks/cHookSlot.h"

namespace {
cHookSlot<MenuHooks>& slot()
{
  static cHookSlot<MenuHooks> hooks;
  return hooks;
}
}  // namespace

MenuHooks menu_hooks_install(MenuHooks hooks) { return slot().install(std::move(hooks)); }

MenuHooks menu_hooks() { return slot().get(); }
