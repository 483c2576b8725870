/*
 * Does the date arithmetic for arming, announcing and snoozing on a record with a two-digit year,
 * adding 2000 where the leap-year rule needs the full one. NextDay and AddSnoozeMinutes change a
 * valid record in place and carry the weekday along, so that it keeps matching the date.
 */
#include "radio/clock/clock_calendar.h"

#include <array>
#include <tuple>

namespace {

constexpr std::array<int, 12> kMonthDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr unsigned kCentury = 2000;

}  // namespace

bool IsLeapYear(unsigned year)
{
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int MonthLength(unsigned month, unsigned year)
{
  if (month < 1 || month > 12) return 0;
  if (month == 2 && IsLeapYear(year)) return 29;
  return kMonthDays[month - 1];
}

int DayOfYear(unsigned day, unsigned month, unsigned year)
{
  int days = static_cast<int>(day);
  for (unsigned m = 1; m < month && m <= 12; ++m) days += kMonthDays[m - 1];
  // The table gives February 28 days, so the leap day is added from March on: 1 March 2024 is 31 +
  // 28 + 1 + 1 = 61.
  if (month >= 3 && IsLeapYear(year)) ++days;
  return days;
}

int DayOfWeek(const ClockDateTime& date)
{
  // 1 January 2000 was a Saturday (5); each year moves the weekday by one, each leap year
  // before this one by one more. The century term is 0 for two-digit years.
  const int y = date.year;
  // For 29 February 2024, 23 >> 2 is 5 and the day of the year 60, so 5 + 60 + 24 - 0 + 5 = 94,
  // and 94 % 7 = 3, a Thursday.
  const int days = ((y - 1) >> 2) + DayOfYear(date.day, date.month, kCentury + date.year) + y - (y - 1) / 100 + 5;
  return days % 7;
}

bool IsDateValid(ClockDateTime& date, bool store)
{
  if (date.year < 13 || date.year > 99) return false;
  if (date.month < 1 || date.month > 12) return false;
  if (date.day < 1 || date.day > MonthLength(date.month, kCentury + date.year)) return false;
  const int weekday = DayOfWeek(date);
  if (store) {
    date.weekday = static_cast<uint8_t>(weekday);
    return true;
  }
  return date.weekday == weekday;
}

bool IsTimeValid(const ClockDateTime& time)
{
  return time.hour <= 23 && time.minute <= 59 && time.second <= 59;
}

void NextDay(ClockDateTime& date)
{
  ++date.day;
  if (date.day > MonthLength(date.month, kCentury + date.year)) {
    date.day = 1;
    ++date.month;
    if (date.month > 12) {
      date.month = 1;
      ++date.year;
    }
  }
  date.weekday = static_cast<uint8_t>((date.weekday + 1) % 7);
}

void AddSnoozeMinutes(ClockDateTime& time)
{
  time.minute = static_cast<uint8_t>(time.minute + 5);
  if (time.minute < 60) return;
  time.minute = static_cast<uint8_t>(time.minute - 60);
  ++time.hour;
  if (time.hour < 24) return;
  time.hour = 0;
  // 23:58 on 31 December passes through minute 63 and hour 24 to 00:03 on 1 January of the next
  // year.
  NextDay(time);
}

bool IsLaterThan(const ClockDateTime& a, const ClockDateTime& b)
{
  return std::tie(a.year, a.month, a.day, a.hour, a.minute, a.second) >
         std::tie(b.year, b.month, b.day, b.hour, b.minute, b.second);
}
