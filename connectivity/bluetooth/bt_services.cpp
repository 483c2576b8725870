/*
 * Plugs the single controller into the hook slots of the menu, service, label pairing, player and
 * keyboard code.
 */
#include "connectivity/bluetooth/bt_services.h"

#include "app/keyboard/keyboard_hooks.h"
#include "connectivity/bluetooth/bt_hooks.h"
#include "sound/player/player_hooks.h"

void bluetoothInstallServices()
{
  cBtConnCtrl2& controller = cBtConnCtrl2::getInstance();
  bt_controller_hooks().install(bt_controller_hook_set(controller));
  service_hooks().install(bt_service_hook_set(controller));
  nfc_bt_pairing_hooks().install(bt_nfc_pairing_hook_set(controller));

  // The player and keyboard slots also hold hooks of other units, so the current set is read,
  // changed and installed again.
  PlayerHooks player = player_hooks().get();
  player.remoteButton = bt_remote_button_call(controller);
  player_hooks().install(std::move(player));

  const BtKeyboardCalls calls = bt_keyboard_calls(controller);
  KeyboardHooks keys = keyboard_hooks();
  keys.bluetoothState = calls.state;
  keys.bluetoothStateName = calls.stateName;
  keys.bluetoothAudioOff = calls.audioOff;
  keyboard_hooks_install(std::move(keys));
}
