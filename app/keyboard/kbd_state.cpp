// The keyboard state, its lock and the small calls that read or reset it.
#include "app/keyboard/kbd.h"
#include "app/keyboard/kbd_state.h"
#include "app/keyboard/sys_tick.h"
#include "platform/clock/clock.h"

#include <mutex>

std::atomic<int> g_KeyToSent{0};
std::atomic<bool> g_block_rewinding{false};
std::atomic<int> g_kbd_help_state{0};
std::atomic<uint16_t> g_kbd_help_key{0};
std::atomic<bool> g_kbd_locked{false};

sKbdState& kbd_state()
{
  static sKbdState state;
  return state;
}

// Guards the plain fields of the state and keeps the mailbox in step with the keys waiting behind
// it.
cKeyLock& kbd_lock()
{
  static cKeyLock lock;
  return lock;
}

// The _any variant is needed because waiters hold a cKeyLock, not a std::mutex.
std::condition_variable_any& kbd_condition()
{
  static std::condition_variable_any condition;
  return condition;
}

// Leaves g_kbd_help_state and g_kbd_locked as they are; other code writes those.
void kbd_init()
{
  sKbdState& state = kbd_state();
  std::lock_guard guard(kbd_lock());
  state.heldWord.store(0);
  state.heldSince.store(sys_tick_count());
  state.lastRawWord.store(0);
  state.previousRawWord = 0;
  state.heldKey.store(0);
  state.rememberedHelpWord = 0;
  state.lastHelpScancode.store(0);
  state.countMode.store(0);
  state.countMode1 = 0;
  state.countMode2 = 0;
  state.rewindDirection.store(0);
  state.rewindHold = 0;
  state.rewindStart = 0;
  state.rewindEnded = 0;
  state.volumeDivider = 100;
  state.volumeResetDone = false;
  state.speedStepDone = 0;
  state.speedResetDone = false;
  state.functionHold = 0;
  state.discardUntilRelease = false;
  kbd_discard_keys();
  g_block_rewinding.store(false);
  g_kbd_help_key.store(0);
}

// The caller must hold the key lock. With Play in the mailbox and Forward, Stop waiting, it
// returns Play, moves Forward in and leaves Stop waiting. The exchange goes straight from key to
// key, so a lock-free poller sees no empty mailbox in between.
int kbd_take_mailbox()
{
  sKbdState& state = kbd_state();
  if (state.waitingCount == 0) return g_KeyToSent.exchange(eScanNone);
  const int next = state.waitingKeys[0];
  for (size_t i = 1; i < state.waitingCount; ++i) state.waitingKeys[i - 1] = state.waitingKeys[i];
  --state.waitingCount;
  const int key = g_KeyToSent.exchange(next);
  // A loop that sleeps on the key condition sees the next key at once.
  kbd_condition().notify_all();
  return key;
}

// The caller must hold the key lock. The waiting keys must go too, or the next take would bring an
// old one back.
void kbd_discard_keys()
{
  kbd_state().waitingCount = 0;
  g_KeyToSent.store(eScanNone);
}

int kbd_pending_key()
{
  return g_KeyToSent.load();
}

int kbd_take_pending_key()
{
  std::lock_guard guard(kbd_lock());
  return kbd_take_mailbox();
}

// Test and take share one lock, so the key removed is the key tested. Only the mailbox is looked
// at, not the keys waiting behind it.
bool kbd_take_stop_key()
{
  std::lock_guard guard(kbd_lock());
  const int key = g_KeyToSent.load();
  if (key != eScanStop && key != eScanForceStop) return false;
  kbd_take_mailbox();
  return true;
}

// A non-zero key overwrites just the mailbox; keys already waiting keep their order behind it.
void kbd_replace_pending_key(int key)
{
  std::lock_guard guard(kbd_lock());
  // Emptied, the mailbox takes the next waiting key as any reader's take would.
  if (key == eScanNone)
    kbd_take_mailbox();
  else
    g_KeyToSent.store(key);
}

// Trying the lock instead of waiting keeps the caller from blocking; on false it has to call
// again.
bool kbd_set_count_mode(int mode)
{
  std::unique_lock guard(kbd_lock(), std::try_to_lock);
  if (!guard.owns_lock()) return false;
  sKbdState& state = kbd_state();
  state.countMode1 = 0;
  state.countMode2 = 0;
  state.countMode.store(mode);
  return true;
}

int kbd_get_count_mode()
{
  // Read without the lock when it is busy: a stale mode only delays the caller by one poll.
  std::unique_lock guard(kbd_lock(), std::try_to_lock);
  return kbd_state().countMode.load();
}

// Any mode but 1 takes the second counter. Reading and zeroing under the lock loses no step: three
// JoystickRight words in a row give 3, and the next take starts from 0.
int kbd_take_count(int mode)
{
  sKbdState& state = kbd_state();
  std::lock_guard guard(kbd_lock());
  int& counter = mode == 1 ? state.countMode1 : state.countMode2;
  const int value = counter;
  counter = 0;
  return value;
}

void kbd_block_rewinding()
{
  g_block_rewinding.store(true);
}

// The lock keeps direction and start time from the same rewind. A left rewind running for 1500 ms
// gives -1500.
int kbd_get_rewind_ms()
{
  sKbdState& state = kbd_state();
  std::lock_guard guard(kbd_lock());
  const int direction = state.rewindDirection.load();
  if (direction == 0) return 0;
  return direction * static_cast<int>(GetTickCount() - state.rewindStart);
}

// rewindStart may stay stale, since kbd_get_rewind_ms ignores it while the direction is 0.
void kbd_reset_rewind()
{
  sKbdState& state = kbd_state();
  std::lock_guard guard(kbd_lock());
  state.rewindDirection.store(0);
  state.rewindHold = 0;
  state.rewindEnded = 0;
}

int kbd_rewind_direction()
{
  return kbd_state().rewindDirection.load();
}

// One caller gets each ended direction; the lock is needed because the field is not atomic.
int kbd_take_rewind_ended()
{
  sKbdState& state = kbd_state();
  std::lock_guard guard(kbd_lock());
  const int ended = state.rewindEnded;
  state.rewindEnded = 0;
  return ended;
}

uint16_t kbd_held_word()
{
  return kbd_state().heldWord.load();
}

// A repeated identical word leaves this tick alone, so the hold time runs on.
uint32_t kbd_held_since()
{
  return kbd_state().heldSince.load();
}

int kbd_held_key()
{
  return kbd_state().heldKey.load();
}

uint16_t kbd_last_raw_word()
{
  return kbd_state().lastRawWord.load();
}

uint16_t kbd_last_help_scancode()
{
  return kbd_state().lastHelpScancode.load();
}

// While help is active, a non-zero g_kbd_help_key makes kbd_get_key skip its wait, so it must be
// cleared once handled.
void kbd_clear_help_keys()
{
  g_kbd_help_key.store(0);
  kbd_state().lastHelpScancode.store(0);
}
