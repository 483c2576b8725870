// The new-word path of the key sources (board callback thread, UDP thread). It must return
// quickly: it waits for nothing but the key lock, which it holds throughout, and hands
// hardware work to the key worker. Lock order: the user callback's lock, the key lock,
// btnhub's lock, then the subscribers' own locks.
#include "app/keyboard/cKeyWorker.h"
#include "app/keyboard/event_flags.h"
#include "app/keyboard/kbd.h"
#include "app/keyboard/kbd_state.h"
#include "app/keyboard/keyboard_hooks.h"
#include "app/keyboard/sleep_timer.h"
#include "app/keyboard/sys_tick.h"
#include "app/log/sdlog.h"
#include "keyhub/btnhub.h"

#include <mutex>
#include <string>

namespace {

// Step 1 of a new word: press detection, key click, keyboard-help key.
void notePressOrRelease(sKbdState& state, uint16_t word)
{
  state.lastRawWord.store(word);
  if (word == state.previousRawWord) return;
  const bool pressed = (word & ~state.previousRawWord) != 0;
  if (pressed) {
    const int helpState = g_kbd_help_state.load();
    if (helpState == 2) state.rememberedHelpWord = word;
    if (helpState == 0) kbd_request_click();
  }
  sdlog_message("KBD %4.4x", word);
  state.previousRawWord = word;
}

// Keyboard help owns the keys: the raw word goes to the hub for it, the layer sees nothing.
uint16_t handOverToKeyboardHelp(sKbdState& state, uint16_t raw, uint16_t word)
{
  if (g_kbd_help_state.load() == 0) return word;
  if (state.rememberedHelpWord != 0) {
    g_kbd_help_key.store(state.rememberedHelpWord);
    state.rememberedHelpWord = 0;
    // The keyboard help waits for its end key; a key to describe must not wait out that wait.
    kbd_condition().notify_all();
  }
  state.lastHelpScancode.store(raw);
  btnhub_dispatch_scancode(raw);
  return 0;
}

// Count mode: JoystickLeft/Right step a counter instead of giving a key code.
int applyCountMode(sKbdState& state, int key, bool wordChanged)
{
  const int mode = state.countMode.load();
  if (mode != 1 && mode != 2) return key;
  if (key != eScanJoystickRight && key != eScanJoystickLeft) {
    state.countMode1 = 0;
    state.countMode2 = 0;
    return key;
  }
  int& counter = mode == 1 ? state.countMode1 : state.countMode2;
  if (counter == 0 && wordChanged) kbd_request_click();
  counter += key == eScanJoystickRight ? 1 : -1;
  return eScanNone;
}

// A new press that finds the mailbox full waits behind it; only the repeated word of a key
// still held (the remote keyboard repeats it) is dropped, as is a press when too many wait.
void putIntoMailbox(sKbdState& state, int key, bool newPress)
{
  if (key == eScanNone) return;
  int expected = eScanNone;
  if (g_KeyToSent.compare_exchange_strong(expected, key)) return;
  if (newPress && state.waitingCount < state.waitingKeys.size()) {
    state.waitingKeys[state.waitingCount++] = key;
    sdlog_message("%s: scancode %s waits behind %s", "int_kbdOnNewScancode", kbd_key_name(key),
                  kbd_key_name(expected));
    return;
  }
  sdlog_warning("%s: cannot put new scancode %s: buffer g_KeyToSent not empty (%s)", "int_kbdOnNewScancode",
                kbd_key_name(key), kbd_key_name(expected));
}

// While kbd_wait_release waits, keys still go unheard; the release that ends the wait discards
// them, and the keys pressed after it count again.
void discardUntilRelease(sKbdState& state, int key)
{
  if (key != eScanNone) return;
  kbd_discard_keys();
  state.discardUntilRelease = false;
  kbd_condition().notify_all();
}

// FuncJoystickDown on boards with Bluetooth: the key switches Bluetooth audio off.
void bluetoothOffKey()
{
  const KeyboardHooks& hooks = keyboard_hooks();
  const int btState = keyboard_hook_or(hooks.bluetoothState, 0);
  const std::string name = keyboard_hook_or(hooks.bluetoothStateName, std::string(), btState);
  sdlog_message("%s: BT state: %s", "int_kbdOnNewScancode", name.c_str());
  if (btState != 0) {
    g_bBtDisconnectedTrigger.store(true);
  } else if (g_going_sleep.load()) {
    g_last_bt_device_connected.store(false);
    g_bBtDisconnectedTrigger.store(true);
  }
  // Switching audio off can take 15 s; the key source must not wait for it.
  cKeyWorker::getInstance().post([] { keyboard_hook_call(keyboard_hooks().bluetoothAudioOff); });
}

}  // namespace

void kbd_request_click()
{
  keyboard_hook_call(keyboard_hooks().requestKeyClick);
}

void int_kbdOnNewScancode(uint16_t raw)
{
  sKbdState& state = kbd_state();
  // The board callback thread and the UDP thread both report words: one word's press
  // detection, help-word memory and publication run as a unit, or a press is lost or doubled.
  // Everything called below is a leaf or already ran under this lock (btnhub, key click,
  // logging, the key worker's queue), so holding it from the start adds no lock order.
  std::lock_guard guard(kbd_lock());
  const bool wordChanged = raw != state.previousRawWord;
  // A press adds a key to the word; a release out of a combination that leaves one key is none.
  const bool newPress = (raw & ~state.previousRawWord) != 0;
  notePressOrRelease(state, raw);
  const uint16_t word = handOverToKeyboardHelp(state, raw, kbd_remap_word(raw));
  if (state.heldWord.exchange(word) != word) state.heldSince.store(sys_tick_count());
  int key = kbd_word_to_key(word);

  key = applyCountMode(state, key, wordChanged);
  state.heldKey.store(key);
  if (state.discardUntilRelease)
    discardUntilRelease(state, key);
  else
    putIntoMailbox(state, key, newPress);
  btnhub_dispatch_scancode(word);
  if (key == eScanFuncJoystickDown && g_bt_off_key_enabled.load()) bluetoothOffKey();
  state.volumeDivider = 0;
  if (g_kbd_help_state.load() == 0 && !kbd_handle_volume_keys()) kbd_condition().notify_all();

  if (key != eScanNone && key != eScanFuncSleep) sleep_timer_cancel_by_key();
}
