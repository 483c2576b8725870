// The upward calls of the menus: spoken and keyboard help, and the parts of other
// subsystems that the settings menu and the settings reload reach. Start-up installs them.
// A key or item whose hook is empty plays the error signal and does nothing else; an empty
// check reads as "no", and an empty upkeep call (the Wi-Fi and board updates) is skipped.
#pragma once

#include <functional>
#include <string>

struct MenuHooks {
  // Keyboard help of the top context.
  std::function<void()> runKeyboardHelp;
  // Speaks the help text of a help id ("HLPID_...").
  std::function<void(const char* helpId)> playLoudHelp;
  // Re-reads the Wi-Fi switch-off delay after a cancelled change.
  std::function<void()> wifiReloadOffAfter;
  // Passes a new log level to the board library.
  std::function<void(int level)> boardSetLogLevel;
  // The factory-test card mode; not 0 opens the service variant of the settings menu.
  std::function<int()> otkCardMode;
  // The board kind (2 has Bluetooth and the Wi-Fi module reflash).
  std::function<int()> boardKind;
  // Service actions of the settings menu.
  std::function<void()> reportStorageUsage;
  std::function<void()> batteryReplacedConfirm;
  std::function<void(int verbose)> integrityCheck;
  // The settings export: confirmSettingsOverwrite true means the user refused to overwrite the
  // export on the card; save and load run it.
  std::function<bool()> confirmSettingsOverwrite;
  std::function<void()> saveAllSettings;
  std::function<void()> loadAllSettings;
  // Pushes the stored preferred networks to the Wi-Fi module without speaking.
  std::function<void()> wifiSetPreferredListFromDb;
};

// Installs the hooks; returns the ones installed before.
MenuHooks menu_hooks_install(MenuHooks hooks);

// A copy of the installed hooks.
MenuHooks menu_hooks();

// Calls a hook when it is installed; otherwise returns the value-initialised result.
template <typename Fn, typename... Args>
auto menu_hook_call(const Fn& hook, Args&&... args)
{
  using Result = decltype(hook(std::forward<Args>(args)...));
  if (!hook) return Result();
  return hook(std::forward<Args>(args)...);
}
