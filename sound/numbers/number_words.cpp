/*
 * Turns numbers and calendar values into message ids by looking them up in constant tables. The
 * single-word lookups go through one bounds-checked helper that subtracts the table's first number
 * and answers null outside it. Days and years are composed from those lookups into short lists,
 * which are empty for values out of range. Counted nouns come in sets of three forms, and one
 * plural rule chooses the index for all of them. Nothing here keeps state, and the returned
 * pointers refer to string literals, so callers never free them.
 */
#include "sound/numbers/number_words.h"

#include <cstddef>

namespace {

// The table size is deduced from the array, so adding an entry widens the accepted range by
// itself. `first` is the number that entry 0 stands for: with 3, n = 19 reads entry 16 of the 17
// units.
template <size_t N>
const char* pick(const char* const (&table)[N], int first, int n)
{
  // The lower bound is tested first, so the difference is never negative.
  if (n < first || n - first >= static_cast<int>(N)) return nullptr;
  return table[n - first];
}

// Digits read out singly have no noun to agree with, so 1 and 2 use the fixed forms 1_1 and 2_1.
const char* const kDigits[] = {"MSGID_0", "MSGID_1_1", "MSGID_2_1", "MSGID_3", "MSGID_4",
                               "MSGID_5", "MSGID_6",   "MSGID_7",   "MSGID_8", "MSGID_9"};
// Starts at 3 because the words for 1 and 2 depend on gender and come from msgid_one and
// msgid_two.
const char* const kUnits[] = {"MSGID_3",  "MSGID_4",  "MSGID_5",  "MSGID_6",  "MSGID_7",  "MSGID_8",
                              "MSGID_9",  "MSGID_10", "MSGID_11", "MSGID_12", "MSGID_13", "MSGID_14",
                              "MSGID_15", "MSGID_16", "MSGID_17", "MSGID_18", "MSGID_19"};
const char* const kTens[] = {"MSGID_20", "MSGID_30", "MSGID_40", "MSGID_50",
                             "MSGID_60", "MSGID_70", "MSGID_80", "MSGID_90"};
const char* const kHundreds[] = {"MSGID_100", "MSGID_200", "MSGID_300", "MSGID_400", "MSGID_500",
                                 "MSGID_600", "MSGID_700", "MSGID_800", "MSGID_900"};
const char* const kOrdinals[] = {"MSGID_O_1",  "MSGID_O_2",  "MSGID_O_3",  "MSGID_O_4",  "MSGID_O_5",
                                 "MSGID_O_6",  "MSGID_O_7",  "MSGID_O_8",  "MSGID_O_9",  "MSGID_O_10",
                                 "MSGID_O_11", "MSGID_O_12", "MSGID_O_13", "MSGID_O_14", "MSGID_O_15",
                                 "MSGID_O_16", "MSGID_O_17", "MSGID_O_18", "MSGID_O_19"};
// Two entries are enough, as days end at 31.
const char* const kOrdinalTens[] = {"MSGID_O_20", "MSGID_O_30"};
// Runs through 20, so the table of round tens after it begins at 30.
const char* const kGenitives[] = {"MSGID_O1_1",  "MSGID_O1_2",  "MSGID_O1_3",  "MSGID_O1_4",  "MSGID_O1_5",
                                  "MSGID_O1_6",  "MSGID_O1_7",  "MSGID_O1_8",  "MSGID_O1_9",  "MSGID_O1_10",
                                  "MSGID_O1_11", "MSGID_O1_12", "MSGID_O1_13", "MSGID_O1_14", "MSGID_O1_15",
                                  "MSGID_O1_16", "MSGID_O1_17", "MSGID_O1_18", "MSGID_O1_19", "MSGID_O1_20"};
const char* const kGenitiveTens[] = {"MSGID_O1_30", "MSGID_O1_40", "MSGID_O1_50", "MSGID_O1_60",
                                     "MSGID_O1_70", "MSGID_O1_80", "MSGID_O1_90"};
const char* const kWeekdays[] = {"MSGID_MONDAY", "MSGID_TUESDAY",  "MSGID_WEDNESDAY", "MSGID_THURSDAY",
                                 "MSGID_FRIDAY", "MSGID_SATURDAY", "MSGID_SUNDAY"};
const char* const kMonths[] = {"MSGID_JANUARY", "MSGID_FEBRUARY", "MSGID_MARCH",     "MSGID_APRIL",
                               "MSGID_MAY",     "MSGID_JUNE",     "MSGID_JULY",      "MSGID_AUGUST",
                               "MSGID_SEPTEMBER", "MSGID_OCTOBER", "MSGID_NOVEMBER", "MSGID_DECEMBER"};
// Looked up from 1, while kMonths is looked up from 0; callers must not mix the two numberings.
const char* const kMonthsGenitive[] = {"MSGID_JANUARY2", "MSGID_FEBRUARY2", "MSGID_MARCH2",
                                       "MSGID_APRIL2",   "MSGID_MAY2",      "MSGID_JUNE2",
                                       "MSGID_JULY2",    "MSGID_AUGUST2",   "MSGID_SEPTEMBER2",
                                       "MSGID_OCTOBER2", "MSGID_NOVEMBER2", "MSGID_DECEMBER2"};

}  // namespace

// The order of the forms here and below must match the indexes 0, 1, 2 of plural_form_index.
const char* const kThousandForms[3] = {"MSGID_1000_1", "MSGID_1000_2", "MSGID_1000_3"};
const char* const kMillionForms[3] = {"MSGID_1000000_1", "MSGID_1000000_2", "MSGID_1000000_3"};
const char* const kMilliardForms[3] = {"MSGID_1000000000_1", "MSGID_1000000000_2", "MSGID_1000000000_3"};
const char* const kHourForms[3] = {"MSGID_HOUR_1", "MSGID_HOUR_2", "MSGID_HOUR_3"};
const char* const kMinuteForms[3] = {"MSGID_MIN_1", "MSGID_MIN_2", "MSGID_MIN_3"};
const char* const kSecondForms[3] = {"MSGID_SEC_1", "MSGID_SEC_2", "MSGID_SEC_3"};

// Only the last two digits matter: 101 gives 0, 104 gives 1, 1012 gives 2.
int plural_form_index(uint64_t n)
{
  const uint64_t lastTwo = n % 100;
  // This must come before the last-digit tests, or 11 would take the form of 1 and 12 to 14 the
  // form of 2 to 4.
  if (lastTwo >= 10 && lastTwo <= 20) return 2;
  const uint64_t last = n % 10;
  if (last == 1) return 0;
  if (last >= 2 && last <= 4) return 1;
  return 2;
}

const char* plural_pick(const char* const* forms, uint64_t n) { return forms[plural_form_index(n)]; }

const char* msgid_one(int gender)
{
  if (gender == 1) return "MSGID_1_2";
  if (gender == 2) return "MSGID_1_3";
  return "MSGID_1_1";
}

// Only the low bit counts, so neuter (2) shares the word of masculine (0).
const char* msgid_two(int gender) { return (gender & 1) ? "MSGID_2_2" : "MSGID_2_1"; }

const char* msgid_digit(int digit) { return pick(kDigits, 0, digit); }
const char* msgid_units(int n) { return pick(kUnits, 3, n); }
const char* msgid_tens(int n) { return pick(kTens, 2, n); }
const char* msgid_hundreds(int n) { return pick(kHundreds, 1, n); }
const char* msgid_ordinal(int n) { return pick(kOrdinals, 1, n); }
const char* msgid_ordinal_tens(int t) { return pick(kOrdinalTens, 2, t); }

const char* msgid_ordinal_genitive(int n)
{
  // 30 to 90 map to tens 3 to 9, while 100 gives 10 and falls outside the table. 20 and numbers
  // such as 21 go to the other table, where 21 yields null.
  if (n >= 30 && n % 10 == 0) return pick(kGenitiveTens, 3, n / 10);
  return pick(kGenitives, 1, n);
}

const char* msgid_weekday(int w) { return pick(kWeekdays, 0, w); }
const char* msgid_month(int m) { return pick(kMonths, 0, m); }
const char* msgid_month_genitive(int m) { return pick(kMonthsGenitive, 1, m); }

std::vector<const char*> day_ordinal_words(int day)
{
  // Without this guard a day such as 0 or 40 would return a list holding a null id.
  if (day < 1 || day > 31) return {};
  if (day < 20) return {msgid_ordinal(day)};
  if (day % 10 == 0) return {msgid_ordinal_tens(day / 10)};
  // Only the last word is an ordinal: 31 gives MSGID_30 and MSGID_O_1.
  return {msgid_tens(day / 10), msgid_ordinal(day % 10)};
}

std::vector<const char*> year_words(int year)
{
  if (year < 0 || year > 99) return {};
  // The round year has a single id of its own, since year ordinals start at 1.
  if (year == 0) return {"MSGID_O1_2000"};
  // One ordinal closes these years: 13 gives 2_2, 1000_2, O1_13.
  if (year < 20 || year % 10 == 0) return {"MSGID_2_2", "MSGID_1000_2", msgid_ordinal_genitive(year)};
  // 25 gives 2_2, 1000_2, 20, O1_5; only the last word is an ordinal.
  return {"MSGID_2_2", "MSGID_1000_2", msgid_tens(year / 10), msgid_ordinal_genitive(year % 10)};
}

const char* msgid_megabytes(uint64_t n)
{
  // Only the few form differs: 22 takes MEGABYTE2, while 1 and 12 take MEGABYTE1.
  return plural_form_index(n) == 1 ? "MSGID_MEGABYTE2" : "MSGID_MEGABYTE1";
}

const char* msgid_kilobytes(uint64_t n)
{
  return plural_form_index(n) == 1 ? "MSGID_KYLOBYTE2" : "MSGID_KYLOBYTE1";
}
