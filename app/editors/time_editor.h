// The time editor: hours, minutes and seconds stepped with the joystick and spoken as they
// change, for jumping in a book by time backwards, from the beginning, from the end or forwards.
#pragma once

#include <array>

// The fields, in the order JoystickRight walks them.
enum eTimeField {
  eTimeFieldHours = 0,
  eTimeFieldMinutes = 1,
  eTimeFieldSeconds = 2,
};

// The jump kinds a caller asks for.
enum eTimeJumpKind {
  eTimeJumpBackward = -1,
  eTimeJumpFromStart = 0,
  eTimeJumpFromEnd = 1,
  eTimeJumpForward = 2,
};

// Hours, minutes and seconds of the running (or last) edit; each time_editor call resets them.
// Main thread only.
extern std::array<int, 3> g_time_editor_fields;

// Lets the user enter a time and applies it to `position` (seconds) in a book of `duration`
// seconds by `kind`; true when a time was confirmed and the position changed. False at once
// when the start value cannot be used (the book too short or the position too close to its
// end), and on Stop, a player event or the menu time-out.
bool time_editor(int* position, int duration, int kind);

// Changes `field` by `step` (a ten-step from the sixth repeat on) and speaks the new value when
// step is not 0; false, with the error signal and the field unchanged, when the resulting time
// does not fit the book for `kind`.
bool time_editor_step(int field, int position, int duration, int repeatCount, int step, int kind);
