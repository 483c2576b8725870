// The spoken hold-to-jump through a recording: while JoystickLeft or JoystickRight stays held,
// the jump distance grows step by step and each step is announced.
#pragma once

#include <cstdint>

// Announces jump steps from `position` (ms) while the direction's key is held and stores the
// final target there; `length` is the recording's length in ms. At an end, announceEnds says
// "book start"/"book end" instead of the click signal.
void AloudTimeJump(int64_t& position, int64_t length, bool backward, bool announceEnds);
