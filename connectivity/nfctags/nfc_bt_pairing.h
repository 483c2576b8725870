// Pairing with a Bluetooth device from a tag: the main cycle's idle pass takes the label the
// tag left and, after the user confirms, connects the Bluetooth controller to it. The
// controller is reached through these hooks, which start-up fills from the controller; empty
// hooks mean a board without Bluetooth, and the label is left alone.
#pragma once

#include "app/hooks/cHookSlot.h"

#include <cstdint>
#include <functional>
#include <string>

struct NfcBtPairingHooks {
  // The controller's state (3 while a device is connected) and its name for the log.
  std::function<int()> state;
  std::function<std::string(int state)> stateName;
  // Connects the device of a 142-byte record and waits at most `limitMs`; true when connected.
  // It speaks its own failures.
  std::function<bool(const uint8_t* record, uint32_t limitMs)> connect;
  // Disconnects the connected device, speaking its progress when `speak` is set.
  std::function<bool(bool speak)> disconnect;

  // Whether every call is installed; a partial set counts as no controller.
  bool present() const { return state && stateName && connect && disconnect; }
};

// The slot of the controller's calls.
cHookSlot<NfcBtPairingHooks>& nfc_bt_pairing_hooks();

// Main thread, idle pass on kind-2 boards: a tag's device while another is connected
// disconnects that one; otherwise, with Bluetooth enabled, the device is named and paired once
// the user confirms. True when a label was taken (the pass counts it as activity).
bool nfcPairTagDevice();
