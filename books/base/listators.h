// Listers that run a number while a key is held: a fragment, page or similar number with steps
// that grow from 1 to 10 to 100, and a position in per cent of a document. Each step is said
// (or signalled, by the voicing scheme) and waits half a second for the key to stay held.
// Main thread only.
#pragma once

class cBookBase;

// Runs `*value` from `start` in `direction` (+1 or -1), saying `msgid` before the first number
// said. 0 when the number would reach 0 (value 1), 1 when it would pass `max` (value `max`),
// 2 when the key was released (the last number reached). `*moved`: a step was completed.
int listator_number(cBookBase* reader, const char* msgid, unsigned max, int start, unsigned* value, int direction,
                    bool* moved);

// Runs a percentage from `start` in `direction` by `step` while a key is held; `*value` is the
// last percentage reached (0 to 99).
void listator_percent(unsigned start, unsigned* value, int direction, int step);
