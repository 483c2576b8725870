/*
 * Each call takes its own copy of the hooks in the one shared slot, so a call under way keeps its
 * function if others are installed, and a rejected MAC leaves six zero bytes whatever the parser
 * wrote.
 */
#include "app/settings/settings_hooks.h"

#include "app/hooks/cHookSlot.h"

#include <cstring>

namespace {

cHookSlot<SettingsHooks> g_slot;

SettingsHooks currentHooks()
{
  return g_slot.get();
}

}  // namespace

SettingsHooks settings_hooks_install(SettingsHooks hooks)
{
  return g_slot.install(std::move(hooks));
}

int settings_hook_board_kind()
{
  const SettingsHooks hooks = currentHooks();
  return hooks.boardKind ? hooks.boardKind() : 0;
}

eBssidParse settings_hook_parse_bssid(const std::string& mac, unsigned char bssid[6])
{
  std::memset(bssid, 0, 6);
  const SettingsHooks hooks = currentHooks();
  if (!hooks.parseBssid) return eBssidNoParser;
  if (hooks.parseBssid(mac, bssid)) return eBssidValid;
  std::memset(bssid, 0, 6);
  return eBssidZero;
}
