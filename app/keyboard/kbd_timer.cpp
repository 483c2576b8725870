// The keyboard layer's 100 ms step: the Function hold that opens keyboard help, the
// hold-to-rewind of JoystickLeft/Right and the auto-repeat of the volume keys.
#include "app/keyboard/kbd.h"
#include "app/keyboard/kbd_state.h"
#include "app/log/sdlog.h"
#include "keyhub/btnhub.h"
#include "platform/clock/clock.h"

#include <mutex>

namespace {

// Counted in 100 ms ticks: the help key goes out on the 50th tick in a row, after about five
// seconds.
constexpr int kHelpHoldTicks = 50;
constexpr int kRewindHoldTicks = 5;

// Counts only while the raw word is exactly Function, so pressing another key with it starts the
// count again from 0.
void countFunctionHold(sKbdState& state)
{
  if (state.lastRawWord.load() != KBD_BIT_FUNCTION) {
    state.functionHold = 0;
    return;
  }
  if (state.functionHold < kHelpHoldTicks - 1) {
    ++state.functionHold;
    return;
  }
  // At 49 the key goes out once the mailbox is free; at 50 this hold has had its key.
  if (state.functionHold != kHelpHoldTicks - 1 || g_KeyToSent.load() != eScanNone) return;
  sdlog_message("%s: g_KeyToSent=eScanKbdHelp", "int_kbdOnSysTimer");
  g_KeyToSent.store(eScanKbdHelp);
  if (g_kbd_help_state.load() != 0) btnhub_dispatch_scancode(KBD_HELP_HOLD_CODE);
  state.functionHold = kHelpHoldTicks;
}

// The exchange lets the end be noted once: a later call finds direction 0 and leaves rewindEnded
// as it is.
void endRewind(sKbdState& state)
{
  const int direction = state.rewindDirection.exchange(0);
  if (direction != 0) state.rewindEnded = direction;
}

// A turn without a release ends the old rewind first. With -1 running and 1 now held, rewindEnded
// becomes -1, this tick counts as 1, and the new rewind starts four ticks later.
void holdRewindKey(sKbdState& state, int direction)
{
  if (state.rewindDirection.load() == -direction) {
    state.rewindEnded = -direction;
    state.rewindDirection.store(0);
    state.rewindHold = 0;
  }
  if (state.rewindHold < kRewindHoldTicks) ++state.rewindHold;
  if (state.rewindHold == kRewindHoldTicks && state.rewindDirection.load() != direction) {
    state.rewindStart = GetTickCount();
    state.rewindDirection.store(direction);
  }
}

void stepRewind(sKbdState& state)
{
  const int key = state.heldKey.load();
  // The block lifts only on a tick with no key held, so a key still down from before cannot start
  // a rewind.
  if (g_block_rewinding.load()) {
    if (key != eScanNone) {
      state.rewindDirection.store(0);
      state.rewindHold = 0;
      state.rewindEnded = 0;
      sdlog_debug("%s: _kbd_rewinding_clear", "int_kbdOnSysTimer");
    } else {
      g_block_rewinding.store(false);
      sdlog_message("%s: set g_block_rewinding to false", "int_kbdOnSysTimer");
    }
    return;
  }
  if (key == eScanJoystickLeft) {
    holdRewindKey(state, -1);
  } else if (key == eScanJoystickRight) {
    holdRewindKey(state, 1);
  } else {
    endRewind(state);
    state.rewindHold = 0;
  }
}

}  // namespace

void int_kbdOnSysTimer()
{
  sKbdState& state = kbd_state();
  std::lock_guard guard(kbd_lock());
  countFunctionHold(state);
  if (g_kbd_help_state.load() != 0) return;
  stepRewind(state);
  // Cycles through 0, 1, 2, 3, so a held volume key steps on one tick in four, every 400 ms.
  state.volumeDivider = state.volumeDivider >= 3 ? 0 : state.volumeDivider + 1;
  kbd_handle_volume_keys();
}
