// The keyboard layer's state behind its public calls; shared by the layer's own files only.
// Fields without std::atomic are guarded by the key lock.
#pragma once

#include "app/keyboard/cKeyLock.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>

struct sKbdState {
  std::atomic<uint16_t> heldWord{0};
  std::atomic<uint16_t> lastRawWord{0};
  uint16_t previousRawWord = 0;
  std::atomic<int> heldKey{0};
  uint16_t rememberedHelpWord = 0;
  std::atomic<uint16_t> lastHelpScancode{0};

  std::atomic<int> countMode{0};
  int countMode1 = 0;
  int countMode2 = 0;

  std::atomic<int> rewindDirection{0};
  int rewindHold = 0;
  uint32_t rewindStart = 0;
  int rewindEnded = 0;

  int volumeDivider = 100;
  bool volumeResetDone = false;
  int speedStepDone = 0;
  bool speedResetDone = false;

  int functionHold = 0;
};

// The state, its lock and the condition a waiting reader sleeps on.
sKbdState& kbd_state();
cKeyLock& kbd_lock();
std::condition_variable_any& kbd_condition();

// Asks the key-click thread for a click.
void kbd_request_click();

// The volume and speed keys for the held word; true when a volume step was refused.
// The caller holds the key lock.
bool kbd_handle_volume_keys();
