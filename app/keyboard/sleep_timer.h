// The sleep timer: FuncSleep in a play loop sets it to 15..60 minutes; a minute before the
// end the loop hears once that playback will stop, and at the end Stop lands in the key
// mailbox. Any other key cancels it, which the next key wait reports.
#pragma once

#include <cstdint>

// The FuncSleep dialog: offers 15..60 minutes (first the running timer's own length) while
// keys are held, then starts the timer with the choice in place of the running one.
void SetupSleepTimer();

// True exactly once when the running timer has entered its last minute.
bool SleepTimerExpired();

// A key other than FuncSleep came: cancel a running timer and forget its last minute.
void sleep_timer_cancel_by_key();

// The tick's part: raises the last-minute flag and puts Stop into the mailbox at the end.
void sleep_timer_tick();

// The running timer's duration in ms; 0 when none runs.
uint32_t sleep_timer_duration_ms();
