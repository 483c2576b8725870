// The keyboard layer's state behind its public calls; shared by the layer's own files only.
// Fields without std::atomic are guarded by the key lock.
#pragma once

#include "app/keyboard/cKeyLock.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>

// How many new presses may wait behind a full mailbox; more than a user presses ahead of a
// busy program, few enough to be dropped at once when the program discards keys.
constexpr size_t kKbdWaitingKeys = 8;

struct sKbdState {
  std::atomic<uint16_t> heldWord{0};
  // The system tick at which the held word last changed.
  std::atomic<uint32_t> heldSince{0};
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

  // New presses that came while the mailbox was full, oldest first. Whenever a reader empties
  // the mailbox the oldest moves into it, so a mailbox that is empty has none waiting.
  std::array<int, kKbdWaitingKeys> waitingKeys{};
  size_t waitingCount = 0;
  // Set while kbd_wait_release waits for the keys to come up: the release itself discards
  // what was pressed until then, so a key pressed after it is kept.
  bool discardUntilRelease = false;
};

// The state, its lock and the condition a waiting reader sleeps on.
sKbdState& kbd_state();
cKeyLock& kbd_lock();
std::condition_variable_any& kbd_condition();

// Empties the mailbox and moves the oldest waiting key into it; returns what the mailbox held.
// The caller holds the key lock.
int kbd_take_mailbox();

// Empties the mailbox and forgets the keys waiting behind it. The caller holds the key lock.
void kbd_discard_keys();

// Asks the key-click thread for a click.
void kbd_request_click();

// The volume and speed keys for the held word; true when a volume step was refused.
// The caller holds the key lock.
bool kbd_handle_volume_keys();
