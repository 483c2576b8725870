/*
 * Compares the device clock with the moment this program was compiled. The compiler's date and
 * time texts are parsed into a calendar record, which is then compared with local time down to the
 * second. A clock in a later minute is left alone, and one later only in its seconds is written
 * back and pushed to the board. An equal or earlier clock is replaced by the build time, pushed
 * and spoken, or an error is spoken if a step fails.
 */
#include "app/main/build_clock.h"

#include "app/log/sdlog.h"
#include "sound/messages/playmsg.h"
#include "sound/numbers/calendar.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/speech/sound_types.h"

#include <cstdio>
#include <cstring>
#include <tuple>

namespace {

// Each name starts at a multiple of four, so the offset gives the month: "Mar" at 8 becomes 8 / 4
// + 1 = 3.
constexpr char kMonths[] = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec";

// Day of the week (0 Sunday) by the device's own formula over the day of the year.
WORD dayOfWeek(unsigned year, unsigned month, unsigned day)
{
  static const unsigned kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  unsigned dayOfYear = day;
  for (unsigned m = 1; m < month; ++m) dayOfYear += kMonthDays[m - 1];
  if (month > 2 && calendar_is_leap_year(year)) ++dayOfYear;
  const int y = static_cast<int>(year);
  // The remainder counts from Monday, so 6 is Sunday and becomes 0. For 1 January 2024 the sum is
  // 5 + 1 + 2024 - 0 - 1995 = 35, remainder 0, which returns 1, Monday.
  const int d = ((y - 2001) / 4 + static_cast<int>(dayOfYear) + y - (y - 2001) / 100 - 1995) % 7;
  return static_cast<WORD>(d == 6 ? 0 : d + 1);
}

auto fields(const SYSTEMTIME& t)
{
  // Tuples compare from the first element on, so the year decides first. The weekday and
  // milliseconds are left out.
  return std::make_tuple(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

}  // namespace

bool parse_build_time(const char* date, const char* time, SYSTEMTIME& out)
{
  if (!date || !time || std::strlen(date) < 11) return false;
  const char* month = std::strstr(kMonths, std::string(date, 3).c_str());
  // The remainder test rejects a match that straddles two names, such as "an " at offset 1.
  if (!month || (month - kMonths) % 4 != 0) return false;
  const char* dayText = date[4] == ' ' ? date + 5 : date + 4;
  unsigned day = 0, year = 0, hour = 0, minute = 0, second = 0;
  if (std::sscanf(dayText, "%u %u", &day, &year) != 2) return false;
  if (std::sscanf(time, "%u:%u:%u", &hour, &minute, &second) != 3) return false;
  const unsigned monthNumber = static_cast<unsigned>(month - kMonths) / 4 + 1;
  // The lower limit on the year keeps the year differences in dayOfWeek() from going negative.
  if (day < 1 || day > 31 || year < 2001 || hour > 23 || minute > 59 || second > 59) return false;
  // Written only after every check has passed, so a failed parse leaves the caller's record as it
  // was.
  out = SYSTEMTIME{static_cast<WORD>(year), static_cast<WORD>(monthNumber), dayOfWeek(year, monthNumber, day),
                   static_cast<WORD>(day), static_cast<WORD>(hour), static_cast<WORD>(minute),
                   static_cast<WORD>(second), 0};
  return true;
}

bool program_build_time(SYSTEMTIME& out)
{
  return parse_build_time(__DATE__, __TIME__, out);
}

void check_clock_against_build_time(const SYSTEMTIME& buildTime, const std::function<bool()>& pushTime)
{
  SYSTEMTIME now{};
  GetLocalTime(&now);
  if (fields(now) > fields(buildTime)) {
    // Later only in the seconds of the build minute: the board's clock is taken as it stands.
    const bool sameMinute = std::make_tuple(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute) ==
                            std::make_tuple(buildTime.wYear, buildTime.wMonth, buildTime.wDay, buildTime.wHour,
                                            buildTime.wMinute);
    if (!sameMinute || !SetLocalTime(&now)) return;
    if (pushTime && pushTime())
      sdlog_message("System time updated form STM32");
    else
      sdlog_error("System time NOT updated form STM32");
    return;
  }
  // The push runs only once the clock is set. A missing pushTime counts as a failure, though the
  // clock has already moved by then.
  if (!SetLocalTime(&buildTime) || !pushTime || !pushTime()) {
    SayMessage("MSGID_ERROR_SET_DEFAULT_TIME", true);
    return;
  }
  cComplexPhrase phrase(0);
  phrase.appendMessage("MSGID_DEFAULT_TIME_SET");
  phrase.appendCurrentDate();
  phrase.appendCurrentTime();
  phrase.flush(eSoundProfileNarrator);
}
