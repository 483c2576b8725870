/*
 * Converts between the clock's count of seconds and calendar records. Both directions use the UTC
 * conversions of the C library on a count that already holds wall time, so a time that is set
 * reads back with the same fields. Setting checks the whole record before it touches the clock.
 */
#include "platform/wince/systime.h"

#include "platform/clock/clock.h"
#include "platform/wince/lasterror.h"

#include <ctime>

namespace {

bool isLeapYear(unsigned year)
{
  // 2024 and 2000 are leap years; 1900 is not, being divisible by 100 but not by 400.
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned daysInMonth(unsigned year, unsigned month)
{
  static const unsigned days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// The device's calendar runs from 1601 to 30827.
bool isValid(const SYSTEMTIME& time)
{
  if (time.wYear < 1601 || time.wYear > 30827) return false;
  if (time.wMonth < 1 || time.wMonth > 12) return false;
  // The month must be checked first, because daysInMonth uses it as an array index.
  if (time.wDay < 1 || time.wDay > daysInMonth(time.wYear, time.wMonth)) return false;
  return time.wHour < 24 && time.wMinute < 60 && time.wSecond < 60 && time.wMilliseconds < 1000;
}

}  // namespace

void GetLocalTime(LPSYSTEMTIME time)
{
  if (time == nullptr) return;
  // Seconds and milliseconds are read apart; read again when a second began in between.
  std::time_t seconds = 0;
  unsigned millis = 0;
  // Reading 10:00:00 and then, just after the turn, 0 ms would give a time nearly a second early;
  // the third read sees 10:00:01 and the loop repeats.
  do {
    seconds = clock_local_time();
    millis = clock_local_millis();
  } while (clock_local_time() != seconds);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  // tm_year counts from 1900 and tm_mon from 0, so March 2024 arrives as 124 and 2.
  time->wYear = static_cast<WORD>(parts.tm_year + 1900);
  time->wMonth = static_cast<WORD>(parts.tm_mon + 1);
  time->wDayOfWeek = static_cast<WORD>(parts.tm_wday);
  time->wDay = static_cast<WORD>(parts.tm_mday);
  time->wHour = static_cast<WORD>(parts.tm_hour);
  time->wMinute = static_cast<WORD>(parts.tm_min);
  time->wSecond = static_cast<WORD>(parts.tm_sec);
  time->wMilliseconds = static_cast<WORD>(millis);
}

BOOL SetLocalTime(const SYSTEMTIME* time)
{
  if (time == nullptr || !isValid(*time)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::tm parts{};
  parts.tm_year = time->wYear - 1900;
  parts.tm_mon = time->wMonth - 1;
  parts.tm_mday = time->wDay;
  parts.tm_hour = time->wHour;
  parts.tm_min = time->wMinute;
  parts.tm_sec = time->wSecond;
  // The local time is kept as wall time counted like UTC, so no zone is applied.
  clock_set_local_time(timegm(&parts));
  return TRUE;
}
