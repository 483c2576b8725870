// The key readers of the loops that wait for one key at a time, the break rule that every
// play and speech loop shares, and the keyboard lock inside play loops.
#include "app/hooks/sound_hooks.h"
#include "app/keyboard/cBoardBridge.h"
#include "app/keyboard/cPlayerEvents.h"
#include "app/keyboard/kbd.h"
#include "app/keyboard/kbd_state.h"
#include "app/keyboard/keyboard_hooks.h"
#include "app/log/sdlog.h"
#include "platform/clock/clock.h"

#include <execinfo.h>

#include <cinttypes>
#include <mutex>

namespace {

constexpr uint32_t kKeyWaitMs = 1100;
constexpr uint32_t kReleasePollMs = 20;
constexpr int kStackFrames = 30;

// At debug level the taking thread's return addresses show who consumed a key.
void logTakingStack()
{
  if (sdlog_get_level() < eLevelDebug) return;
  void* frames[kStackFrames];
  const int count = backtrace(frames, kStackFrames);
  for (int i = 0; i < count; ++i) {
    sdlog_debug("%s: %i from 0x%08" PRIXPTR, "kbd_get_key", i, reinterpret_cast<uintptr_t>(frames[i]));
  }
}

void pauseStream(DWORD stream)
{
  if (stream != 0) keyboard_hook_call(keyboard_hooks().pauseStream, stream);
}

// The codec may have been touched while the stream was paused; restore its volume first.
void resumeStream(DWORD stream)
{
  if (stream == 0) return;
  board_bridge().UpdateVolumeRegisters();
  keyboard_hook_call(keyboard_hooks().resumeStream, stream);
}

bool breaksKind4(int key)
{
  switch (key) {
    case eScanJoystickDown:
    case eScanJoystickUp:
    case eScanSleep:
    case eScanContextMenu:
    case eScanFuncJoystickLeft:
    case eScanFuncForward:
      return true;
    default:
      return false;
  }
}

}  // namespace

int kbd_get_key(DWORD stream, bool bBreakOnly)
{
  int key = eScanNone;
  {
    std::unique_lock guard(kbd_lock());
    // A key for the keyboard help to describe ends the wait as a key in the mailbox does.
    const bool helpKeyPending = g_kbd_help_state.load() == 2 && g_kbd_help_key.load() != 0;
    if (g_KeyToSent.load() == eScanNone && !helpKeyPending)
      kbd_condition().wait_until(guard, clock_deadline(kKeyWaitMs));
    key = kbd_take_mailbox();
  }
  if (key != eScanNone) {
    sdlog_message("kbd_get_key: found key '%s'", kbd_key_name(key));
    logTakingStack();
    return key;
  }
  return cPlayerEvents::getInstance().kbdHook(stream, bBreakOnly) ? eScanForceStop : eScanNone;
}

int kbd_get_key_nowait(DWORD stream, bool bBreakOnly)
{
  if (g_KeyToSent.load() == eScanNone) return eScanNone;
  return kbd_get_key(stream, bBreakOnly);
}

int kbd_peek_key(DWORD stream, bool bBreakOnly)
{
  const int key = g_KeyToSent.load();
  if (key != eScanNone) return key;
  return cPlayerEvents::getInstance().kbdHook(stream, bBreakOnly) ? eScanForceStop : eScanNone;
}

bool kbd_is_break_key(int key, int kind, bool takeStop)
{
  if (kind == 5 || key == eScanNone) return false;
  switch (key) {
    case eScanStop:
      if (takeStop) kbd_take_pending_key();
      return kind != 0;
    case eScanForceStop:
      return true;
    case eScanPlay:
      if (kind == 3) return true;
      break;
    case eScanJoystickLeft:
    case eScanJoystickRight:
      if (kind == 2 || kind == 3) return true;
      break;
    default:
      if (kind == 4 && breaksKind4(key)) return true;
      break;
  }
  kbd_take_pending_key();
  return false;
}

bool kbd_check_break(int kind, bool takeStop)
{
  if (kind == 0) return false;
  return kbd_is_break_key(kbd_pending_key(), kind, takeStop);
}

bool kbd_check_break_event(int kind, bool takeStop, DWORD stream, bool bBreakOnly)
{
  return kbd_is_break_key(kbd_peek_key(stream, bBreakOnly), kind, takeStop);
}

bool kbd_handle_lock_key(int key, DWORD stream)
{
  if (key == eScanForceStop) return false;
  if (key == eScanLock) {
    kbd_take_pending_key();
    pauseStream(stream);
    if (g_kbd_locked.load()) {
      g_kbd_locked.store(false);
      sound_hook_say("MSGID_KEYBOARD_UNLOCKED", false);
    } else {
      sound_hook_say("MSGID_KEYBOARD_BLOCKED", false);
      kbd_wait_release();
      g_kbd_locked.store(true);
    }
    resumeStream(stream);
    return true;
  }
  if (!g_kbd_locked.load()) return false;
  if (key == eScanNone) return true;
  kbd_take_pending_key();
  pauseStream(stream);
  sound_hook_say("MSGID_KEYBOARD_BLOCKED", false);
  resumeStream(stream);
  return true;
}

bool kbd_wait_release()
{
  kbd_discard_until_release();
  kbd_wait_discarded_release();
  return true;
}

void kbd_discard_until_release()
{
  sKbdState& state = kbd_state();
  std::lock_guard guard(kbd_lock());
  kbd_discard_keys();
  // The new-word path discards on until the release and ends the wait there, so a key pressed
  // after it is kept however late the waiting thread wakes.
  state.discardUntilRelease = state.heldKey.load() != eScanNone;
}

void kbd_wait_discarded_release()
{
  sKbdState& state = kbd_state();
  std::unique_lock guard(kbd_lock());
  // The poll only guards a missed wake.
  while (state.discardUntilRelease && state.heldKey.load() != eScanNone)
    kbd_condition().wait_until(guard, clock_deadline(kReleasePollMs));
  if (state.discardUntilRelease) {
    state.discardUntilRelease = false;
    kbd_discard_keys();
  }
}

int kbd_wait_key_event(std::chrono::steady_clock::time_point deadline)
{
  std::unique_lock<cKeyLock> lock(kbd_lock());
  kbd_condition().wait_until(lock, deadline);
  return 0;
}
