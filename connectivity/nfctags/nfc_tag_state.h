// The NFC state the tag operations share, guarded by the bridge's NFC lock. The pending
// Bluetooth label and its flag live in the bridge's own NFC state.
#pragma once

#include "app/bridge/nfc_hooks.h"

#include <string>

struct sNfcTagState {
  bool listening = false;
  bool messageRead = false;
  std::string text;  // UTF-8
  std::string ssid;
  std::string key;   // a secret: never logged
};

// The shared state; hold cNfcLock while touching it or the bridge's label.
sNfcTagState& nfc_tag_state();

// Whether the board has the reader (kind 2).
bool nfc_board_has_reader();

// Holds the bridge's NFC lock for its lifetime.
class cNfcLock {
public:
  cNfcLock() { bridge_nfc_lock(); }
  ~cNfcLock() { bridge_nfc_unlock(); }
  cNfcLock(const cNfcLock&) = delete;
  cNfcLock& operator=(const cNfcLock&) = delete;
};
