// The spoken yes/no dialogs that the program asks before destructive or long actions, and the
// dialog that picks a number from 1 to 1000. Each waits no longer than the menu time-out.
#pragma once

// Play or FuncPlay: 1. Another key says "cancelled": 0. A time-out or a player event: 0 silently.
int WaitConfirm();

// Asks for confirmation, then WaitConfirm.
int AskConfirm();

// "Will be <message>, confirm please"; other keys than Play, FuncPlay and Stop ask again.
int AskConfirmWillBe(const char* messageId);

// Picks a number 1..1000 from `initial` with JoystickLeft and JoystickRight (wrapping round);
// Play stores it in `value` and returns 1; Stop, a player event or a time-out return 0.
int AskConfirmNumber(int initial, int* value);
