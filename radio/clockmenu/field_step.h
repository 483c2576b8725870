// The step rule shared by the clock's numeric fields: a value off the step's grid first drops
// to it (and, stepping down, rises by one step so the step lands on the multiple below); past
// either end the value wraps round to the other.
#pragma once

// The value after one step of `step` in `direction` (+1 or -1) within minimum..maximum.
int StepWithWrap(int value, int direction, int step, int minimum, int maximum);
