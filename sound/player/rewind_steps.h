// Progressive rewinding: step tables whose distances grow with each further press, and the
// rewind input that the keyboard layer counts while a rewinding play context is on top.
#pragma once

// The distance (ms) at `*index` capped to count - 1, moving down past zero entries; 0 for an
// empty table. The index is not changed.
int GetRewindStepDistance(const int* table, unsigned count, const unsigned* index);

// Whether the table has a non-zero distance at the capped index or below it.
bool RewindStepUsable(const int* table, unsigned count, unsigned index);

// The signed sum of |steps| step distances (sign of steps), advancing the index after each
// step while index + 1 < count.
int SumRewindSteps(const int* table, unsigned count, unsigned* index, int steps);

// Takes and clears the signed count of JoystickRight (+1) and JoystickLeft (-1) presses of the
// rewind context that play-context type 1 (counter 2) or 2 (counter 1) pushed; 0 for others.
int TakeRewindSteps(int contextType);

// True while JoystickRight or JoystickLeft is held alone (Function aside) or a hold-rewind runs.
bool RewindKeyHeld();

// +1 for JoystickRight held alone, -1 for JoystickLeft, else the sign of the hold-rewind time.
int RewindKeyDirection();
