// Setting the system clock from the clock record: the date keeps the current time of day, the
// time keeps the current date. A set clock is pushed to the board's microcontroller.
#pragma once

#include "radio/clock/ClockDateTime.h"

// The record's date (year + 2000, month, day) with the current hour, minute and second; false
// when the system refused it (logged; nothing is pushed then).
bool SetDate(const ClockDateTime& date);

// The record's hour, minute and second on the current date; false as SetDate.
bool SetTime(const ClockDateTime& time);
