// The local time of the device as a calendar record. It reads and sets platform/clock's
// local time, so setting it changes only the program's view, never the host's clock.
#pragma once

#include "platform/wince/wintypes.h"

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;      // 1..12
  WORD wDayOfWeek;  // 0 Sunday .. 6 Saturday
  WORD wDay;        // 1..31
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
using LPSYSTEMTIME = SYSTEMTIME*;

// Fills the record with the current local time, the day of the week included.
void GetLocalTime(LPSYSTEMTIME time);

// Sets the local time to the second (the day of the week and milliseconds are ignored). FALSE with ERROR_INVALID_PARAMETER
// for a null record or a date or time that does not exist (month 13, 30 February, hour 24).
BOOL SetLocalTime(const SYSTEMTIME* time);
