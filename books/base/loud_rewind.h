// The loud rewind: the book keeps playing while JoystickRight or JoystickLeft is held and jumps
// ahead or back once a second by growing steps. The playback object drives it through the step
// callback; the reader's three rewind members and g_loudRewindStep keep it between steps.
// Main thread only.
#pragma once

class cBookBase;

// Number of entries of g_rewindSteps.
constexpr unsigned kRewindStepCount = 6;

// Step distances in ms; the zero entry falls back to the last non-zero one before it.
extern const int g_rewindSteps[kRewindStepCount];

// 0 while no loud rewind runs, else the reader's step index + 1 after the last step.
extern int g_loudRewindStep;

// The step callback: event 0 forward start, 1 backward start, 2 a poll that does not advance,
// 3 a poll, 4 the end of playback. The jump to make now in ms (negative backward), 0 for none;
// a null reader gives 0. The position is not used.
int loudRewindStep(int event, int position, cBookBase* reader);
