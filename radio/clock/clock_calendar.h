// Date arithmetic of the clock's two-digit-year record: leap years, day of the year and of
// the week, validity, the next day and the snooze step. The full year is 2000 + the record's.
#pragma once

#include "radio/clock/ClockDateTime.h"

// Gregorian rule: divisible by 4 and not by 100, or divisible by 400.
bool IsLeapYear(unsigned year);

// Days of the month (1..12) in that full year; 0 for another month.
int MonthLength(unsigned month, unsigned year);

// 1..366: the days of the months before `month` plus `day` (a valid date assumed).
int DayOfYear(unsigned day, unsigned month, unsigned year);

// 0..6 with Monday = 0 (years 13..99 assumed).
int DayOfWeek(const ClockDateTime& date);

// Year 13..99, month 1..12, day within the month. With `store` the computed weekday is
// written into the record; without it, the stored weekday must match.
bool IsDateValid(ClockDateTime& date, bool store);

// Hour 0..23, minute 0..59, second 0..59.
bool IsTimeValid(const ClockDateTime& time);

// One day on, across months and years; the weekday follows.
void NextDay(ClockDateTime& date);

// Five minutes on, carrying into the hour and an hour of 24 into the next day.
void AddSnoozeMinutes(ClockDateTime& time);

// Whether `a` is later than `b`, field by field from the year to the second.
bool IsLaterThan(const ClockDateTime& a, const ClockDateTime& b);
