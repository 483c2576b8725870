/*
 * Writes an edited date or time to the system clock and, once the system has taken it, to the
 * board. Both setters read the current local time, replace their own three fields and leave the
 * range check to SetLocalTime.
 */
#include "radio/clock/clock_set.h"

#include "app/bridge/cBoardCtl.h"
#include "app/log/sdlog.h"
#include "platform/wince/lasterror.h"
#include "platform/wince/systime.h"

namespace {

// Sets `wanted` as local time under the caller's log texts; the push to the board follows a
// success only.
bool setLocal(SYSTEMTIME wanted, const char* caller)
{
  wanted.wMilliseconds = 0;
  sdlog_warning("%s: %4.4u-%2.2u-%2.2u %2.2u:%2.2u:%2.2u", caller, wanted.wYear, wanted.wMonth, wanted.wDay,
                wanted.wHour, wanted.wMinute, wanted.wSecond);
  if (!SetLocalTime(&wanted)) {
    sdlog_error("SetLocalTime (%4.4u.%2.2u%2.2u %2.2u:%2.2u:%2.2u) failed with code %d", wanted.wYear, wanted.wMonth,
                wanted.wDay, wanted.wHour, wanted.wMinute, wanted.wSecond, static_cast<int>(GetLastError()));
    return false;
  }
  // A failed push is only logged: the system clock is set by then, so the result stays true.
  const bool pushed = cBoardCtl::getInstance(true).userPushtime();
  sdlog_warning("%s: time set: %d", caller, pushed ? 1 : 0);
  return true;
}

}  // namespace

bool SetDate(const ClockDateTime& date)
{
  SYSTEMTIME wanted{};
  GetLocalTime(&wanted);
  // wDayOfWeek keeps the old day's value, which SetLocalTime ignores.
  wanted.wYear = static_cast<WORD>(2000 + date.year);
  wanted.wMonth = date.month;
  wanted.wDay = date.day;
  return setLocal(wanted, "SetDate");
}

bool SetTime(const ClockDateTime& time)
{
  SYSTEMTIME wanted{};
  GetLocalTime(&wanted);
  wanted.wHour = time.hour;
  wanted.wMinute = time.minute;
  wanted.wSecond = time.second;
  return setLocal(wanted, "SetTime");
}
