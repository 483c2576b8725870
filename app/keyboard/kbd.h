// The keyboard layer: key sources report the word of held keys; the layer publishes it
// through btnhub, keeps the pending key code in a mailbox for the loops that wait for keys (new
// presses that find it full wait behind it), and turns long holds into keyboard help,
// hold-to-rewind and repeated volume steps.
#pragma once

#include "app/keyboard/kbd_codes.h"
#include "platform/wince/wintypes.h"

#include <atomic>
#include <chrono>
#include <cstdint>

// The mailbox (0 = empty): the next key to take. Read without the lock by polling loops; a key
// waiting behind it moves in whenever a reader empties it.
extern std::atomic<int> g_KeyToSent;
// Set by playback to ignore holds until all keys are released.
extern std::atomic<bool> g_block_rewinding;
// Keyboard help: 0 off, 1 entering or leaving, 2 active (written by keyboard help).
extern std::atomic<int> g_kbd_help_state;
// Keyboard help: the word of the last new press seen while the help is active.
extern std::atomic<uint16_t> g_kbd_help_key;
// The keyboard lock (written by the main cycle and kbd_handle_lock_key).
extern std::atomic<bool> g_kbd_locked;

// Clears the whole keyboard state; call once before any key source starts.
void kbd_init();

// A key source reports its new word of held keys; returns quickly (no waiting on hardware).
void int_kbdOnNewScancode(uint16_t word);

// The 100 ms step of held keys; called by the system tick.
void int_kbdOnSysTimer();

// Takes the pending key, waiting up to 1100 ms; without one, 4 when a player event asks to
// break (`stream`, when not 0, is paused while an event is spoken), else 0.
int kbd_get_key(DWORD stream, bool bBreakOnly);

// kbd_get_key when a key is pending, else 0 at once.
int kbd_get_key_nowait(DWORD stream, bool bBreakOnly);

// The pending key without taking it; without one, 4 when a player event asks to break, else 0.
int kbd_peek_key(DWORD stream, bool bBreakOnly);

// The mailbox, read without the lock.
int kbd_pending_key();

// Takes and returns the pending key without waiting and without asking the player events.
int kbd_take_pending_key();

// Takes the pending key when it is Stop or a player event and returns true; otherwise leaves
// the mailbox alone. The break test of transfers that read no other key.
bool kbd_take_stop_key();

// Puts `key` into the mailbox, replacing a pending one, without waking a waiting reader.
void kbd_replace_pending_key(int key);

// Whether `key` breaks a loop of `kind` (0..5); takes the pending key where the rule says so.
bool kbd_is_break_key(int key, int kind, bool takeStop);

// kbd_is_break_key on the pending key; false when kind is 0.
bool kbd_check_break(int kind, bool takeStop);

// kbd_is_break_key on kbd_peek_key, so that player events break too.
bool kbd_check_break_event(int kind, bool takeStop, DWORD stream, bool bBreakOnly);

// The keyboard lock inside play loops; true when the key was consumed by it.
bool kbd_handle_lock_key(int key, DWORD stream);

// Waits on the key condition until a key word arrives or `deadline` (host steady clock)
// passes, so that a play loop wakes at once on a key; returns 0.
int kbd_wait_key_event(std::chrono::steady_clock::time_point deadline);

// Discards pending keys until no key code is held; returns true.
bool kbd_wait_release();

// Discards the pending keys now and, while a key code is held, every key up to its release;
// returns at once. A key pressed after that release counts.
void kbd_discard_until_release();

// Waits for the release that kbd_discard_until_release awaits; keys pressed after it stay.
void kbd_wait_discarded_release();

// Sets the count mode (0 off, 1, 2) and zeroes both counters; false, changing nothing, when
// another thread holds the key lock.
bool kbd_set_count_mode(int mode);

// The count mode.
int kbd_get_count_mode();

// Takes (returns and zeroes) the step counter of count mode 1 or 2.
int kbd_take_count(int mode);

// Makes holds wait until all keys are released.
void kbd_block_rewinding();

// Signed ms of the running hold-rewind: positive right, negative left, 0 when none runs.
int kbd_get_rewind_ms();

// Clears the rewind's direction, hold counter and ended direction.
void kbd_reset_rewind();

// The running rewind's direction (1 right, -1 left, 0 none), read without the lock.
int kbd_rewind_direction();

// Takes the direction of the rewind that has just ended (0 when none); reading clears it.
int kbd_take_rewind_ended();

// The held word after the remaps (0 while keyboard help owns the keys).
uint16_t kbd_held_word();

// The system tick (sys_tick_count) at which the held word took its present value.
uint32_t kbd_held_since();

// The key code of the held word (0 when counted or no single key).
int kbd_held_key();

// The word as the source last reported it.
uint16_t kbd_last_raw_word();

// The last raw word seen while keyboard help was on.
uint16_t kbd_last_help_scancode();

// Clears what keyboard help reads (its key and the last help scan code).
void kbd_clear_help_keys();
