#include "sound/numbers/calendar.h"

namespace {

constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

int month_length(unsigned month, unsigned fullYear)
{
  if (month == 2 && calendar_is_leap_year(fullYear)) return 29;
  return kMonthDays[month - 1];
}

// Day of the year 1..366 of a valid month and day.
int day_of_year(unsigned day, unsigned month, unsigned fullYear)
{
  int days = static_cast<int>(day);
  for (unsigned m = 1; m < month; ++m) days += month_length(m, fullYear);
  return days;
}

}  // namespace

bool calendar_is_leap_year(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int calendar_day_of_week(const ClockDateTime& date)
{
  // Counted from 2000-01-01, a Saturday (5 with Monday = 0); the two-digit years never
  // reach 2100, so every fourth year is a leap year.
  const int y = date.year;
  const int leapDaysBefore = y == 0 ? 0 : (y - 1) / 4 + 1;
  const int days = 365 * y + leapDaysBefore + day_of_year(date.day, date.month, 2000u + date.year) - 1;
  return (days + 5) % 7;
}

bool calendar_date_valid(const ClockDateTime& date)
{
  if (date.year < 13 || date.year > 99) return false;
  if (date.month < 1 || date.month > 12) return false;
  if (date.day < 1 || date.day > month_length(date.month, 2000u + date.year)) return false;
  return date.weekday == calendar_day_of_week(date);
}

bool calendar_time_valid(const ClockDateTime& time)
{
  return time.hour <= 23 && time.minute <= 59 && time.second <= 59;
}
