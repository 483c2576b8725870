// The phrase's days, years, dates, times, durations and frequencies.
#include "radio/clock/ClockDateTime.h"
#include "sound/numbers/calendar.h"
#include "sound/numbers/cardinal.h"
#include "sound/numbers/number_words.h"
#include "sound/phrase/cComplexPhrase.h"

namespace {

// Says the number even when it is one: 1 minute gives 1_2 and MIN_1, where a lone thousand is just
// its noun.
void append_counted(cComplexPhrase& phrase, uint64_t n, int gender, const char* const* forms)
{
  append_cardinal(phrase, n, gender);
  phrase.appendMessage(plural_pick(forms, n));
}

}  // namespace

int cComplexPhrase::appendDayOrdinal(int day)
{
  const std::vector<const char*> words = day_ordinal_words(day);
  for (const char* msgid : words) appendMessage(msgid);
  // Returns 1 when words were added and 0 for a day outside 1..31.
  return words.empty() ? 0 : 1;
}

int cComplexPhrase::appendYear(int year)
{
  const std::vector<const char*> words = year_words(year);
  if (words.empty()) return 0;
  for (const char* msgid : words) appendMessage(msgid);
  // Year 0 uses a single id and gets no year noun after it.
  if (year != 0) appendMessage("MSGID_OF_YEAR");
  return 1;
}

int cComplexPhrase::appendDate(const ClockDateTime& date)
{
  // A wrong stored weekday or a year below 13 also counts as not set. Passing this check keeps the
  // lookups below inside their tables.
  if (!calendar_date_valid(date)) {
    appendMessage("MSGID_DATE_NOT_SET");
    return 0;
  }
  if (const char* weekday = msgid_weekday(date.weekday)) appendMessage(weekday);
  appendDayOrdinal(date.day);
  // The record's months count from 1, this table from 0.
  appendMessage(msgid_month(date.month - 1));
  appendYear(date.year);
  return 1;
}

int cComplexPhrase::appendCurrentDate()
{
  ClockDateTime now{};
  GetLocalDateTime(now);
  return appendDate(now);
}

int cComplexPhrase::appendTime(const ClockDateTime& time)
{
  if (!calendar_time_valid(time)) {
    appendMessage("MSGID_TIME_NOT_SET");
    return 0;
  }
  appendHours(time.hour);
  appendMinutes(time.minute);
  // Seconds are otherwise left out; exact midnight ends with a spoken zero seconds, whatever
  // time.second holds.
  if (time.hour == 0 && time.minute == 0) appendSeconds(0);
  return 1;
}

void cComplexPhrase::appendCurrentTime()
{
  ClockDateTime now{};
  GetLocalDateTime(now);
  appendTime(now);
}

void cComplexPhrase::appendHours(uint64_t n) { append_counted(*this, n, 0, kHourForms); }

// Minutes and seconds are feminine and hours masculine, so 21 minutes ends in 1_2.
void cComplexPhrase::appendMinutes(uint64_t n) { append_counted(*this, n, 1, kMinuteForms); }

void cComplexPhrase::appendSeconds(uint64_t n) { append_counted(*this, n, 1, kSecondForms); }

void cComplexPhrase::appendDuration(uint64_t seconds, int flags)
{
  const uint64_t hours = seconds / 3600;
  const uint64_t minutes = seconds % 3600 / 60;
  const uint64_t rest = seconds % 60;
  // Bit 4 drops zero hours, bit 2 drops zero minutes, and bit 1 drops seconds unless hours and
  // minutes are both zero. With all three, 90 s is one minute, 10 s is ten seconds and 3600 s is
  // one hour.
  if (hours != 0 || !(flags & 4)) appendHours(hours);
  if (minutes != 0 || !(flags & 2)) appendMinutes(minutes);
  if ((rest != 0 && !(flags & 1)) || (hours == 0 && minutes == 0)) appendSeconds(rest);
}

void cComplexPhrase::appendFrequency(int frequency)
{
  // The value is in hundredths: 10170 is spoken as 101, the joining word, 70 and the fixed nouns.
  appendNumber(frequency / 100, 0);
  appendMessage("MSGID_RUS_I_LETTER");
  appendNumber(frequency % 100, 0);
  appendMessage("MSGID_HUNDREDTHS2");
  appendMessage("MSGID_MHZ1");
}
