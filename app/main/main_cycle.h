// The device's standby loop: waits for a key, dispatches it, does the idle work (NFC tags,
// sleep and wake) in passes without a key, and ends once the exit request is set. Runs on the
// main thread between start-up and shutdown.
#pragma once

#include <functional>

// Asks a yes/no question after its prompt was spoken; true when the user confirmed.
using ConfirmQuestion = std::function<bool()>;

// Replaces the confirmation the cycle asks before switching off; returns the previous one
// (empty for the stand-in). Until the menu engine's confirmation is installed, a Play press
// confirms and any other key declines; null restores that.
ConfirmQuestion main_cycle_set_confirm(ConfirmQuestion confirm);

// Asks for the power off on the way out of the cycle (the bridge's request); installed at
// start-up. Without it the cycle only sets the exit request.
void main_cycle_set_power_off(std::function<void()> powerOff);

// Whether this start is the restart after a fault of the last run; the prologue then says so
// before the ready prompt (once).
void main_cycle_set_fault_restart(bool restarted);

// Runs the prologue, then passes until `eCloseAppCmd` is non-zero.
void main_cycle();

// The prologue: wake-log line, old logs, the values read once, the proxy import when
// JoystickUp is held, the speech channel, the ready prompt and the idle stamp.
void main_cycle_prologue();

// One pass: NFC listening, one key (waiting up to 1100 ms) and its dispatch, or the idle work.
void main_cycle_pass();

// The Stop key's work: when exactly Stop stays held for 4 s, asks to switch off. Returns
// after the key was released or the question answered.
void main_cycle_stop_key();
