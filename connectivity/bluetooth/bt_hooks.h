// The calls through which other units reach the Bluetooth controller, built over
// one controller so that they can be checked on a controller of a test's own.
#pragma once

#include "app/btmenu/bt_controller_hooks.h"
#include "app/service/service_hooks.h"
#include "connectivity/bluetooth/cBtConnCtrl2.h"
#include "connectivity/nfctags/nfc_bt_pairing.h"

#include <functional>
#include <string>

// The Bluetooth menu's controller calls; its connect limit, given in 100 ms ticks, is run in
// milliseconds. A scan request restarts a worker that an earlier time-out stopped.
BtControllerHooks bt_controller_hook_set(cBtConnCtrl2& controller);

// The NFC label pairing's calls; its limit is in milliseconds already.
NfcBtPairingHooks bt_nfc_pairing_hook_set(cBtConnCtrl2& controller);

// The reflash preparation's calls.
ServiceHooks bt_service_hook_set(cBtConnCtrl2& controller);

// The key path's calls: the state, its name, switching Bluetooth audio off.
struct BtKeyboardCalls {
  std::function<int()> state;
  std::function<std::string(int state)> stateName;
  std::function<void()> audioOff;
};
BtKeyboardCalls bt_keyboard_calls(cBtConnCtrl2& controller);

// The playback object's remote button: the AVRCP id ('D', 'E' ...) or 255.
std::function<int()> bt_remote_button_call(cBtConnCtrl2& controller);
