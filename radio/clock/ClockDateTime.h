// The clock's date-and-time record: seven bytes as the clock screens, the alarm and the spoken
// reports pass it around, filled from the system's local time.
#pragma once

#include "platform/wince/systime.h"

#include <cstdint>

// Two-digit year (13..99 stand for 2013..2099), month 1..12, day 1..31, hour, minute, second,
// weekday 0..6 with Monday = 0.
struct ClockDateTime {
  uint8_t year;
  uint8_t month;
  uint8_t day;
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
  uint8_t weekday;
};
static_assert(sizeof(ClockDateTime) == 7, "the record is seven bytes");

// Fills `out` from the system's local time; the system counts weekdays from Sunday.
inline void GetLocalDateTime(ClockDateTime& out)
{
  SYSTEMTIME now{};
  GetLocalTime(&now);
  out.year = static_cast<uint8_t>(now.wYear % 100);
  out.month = static_cast<uint8_t>(now.wMonth);
  out.day = static_cast<uint8_t>(now.wDay);
  out.hour = static_cast<uint8_t>(now.wHour);
  out.minute = static_cast<uint8_t>(now.wMinute);
  out.second = static_cast<uint8_t>(now.wSecond);
  out.weekday = static_cast<uint8_t>(now.wDayOfWeek == 0 ? 6 : now.wDayOfWeek - 1);
}
