// Date checks of the spoken clock reports: leap years, month lengths and the weekday of a
// two-digit-year date, Monday = 0.
#pragma once

#include "radio/clock/ClockDateTime.h"

// Gregorian leap-year test of a full year.
bool calendar_is_leap_year(unsigned year);

// Weekday 0..6 (Monday = 0) of the record's date, the year being 2000 + its two digits.
int calendar_day_of_week(const ClockDateTime& date);

// Year 13..99, month 1..12, the day within the month and the stored weekday matching the date.
bool calendar_date_valid(const ClockDateTime& date);

// Hour 0..23, minute 0..59, second 0..59.
bool calendar_time_valid(const ClockDateTime& time);
