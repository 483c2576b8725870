// Walking the play modes in standby: each switch leaves the old book mode's navigation level
// behind, stores the new mode and announces it. In simplified control the walk is locked, and
// repeated presses offer to return to advanced control.
#pragma once

// Says the current mode's announcement (or its signal).
void nav_mode_announce();

// Switches by direction -1 or +1 and announces; 0 only announces. The error signal in
// simplified control.
void nav_switch_mode(int direction);

// JoystickUp or JoystickDown in simplified control; other keys do nothing.
void simplified_mode_key(int key);

