// The NFC operations that the bridge's worker runs for the NFC code: that code installs them
// when it starts; until then every NFC request fails (false, nothing stored).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct BridgeNfcHooks {
  std::function<void()> startListen;
  std::function<void()> stopListen;
  std::function<bool()> trigger;
  std::function<bool(std::wstring* text, bool clear)> getTtsString;
  std::function<bool(std::uint8_t* record)> getBtLabel;
};

// Installs the NFC operations; returns the ones installed before.
BridgeNfcHooks bridge_nfc_hooks_install(BridgeNfcHooks hooks);

// A copy of the installed operations.
BridgeNfcHooks bridge_nfc_hooks();

// The tag state the NFC operations share: guard it with `bridge_nfc_lock`.
struct BridgeNfcState {
  std::uint8_t btDevice[142];
  bool pending;
};

// The shared tag state; created zeroed with the bridge.
BridgeNfcState& bridge_nfc_state();
// The lock of the shared tag state (re-entrant).
void bridge_nfc_lock();
void bridge_nfc_unlock();
