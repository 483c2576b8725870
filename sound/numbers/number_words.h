// The message ids of Russian number words and calendar names, and the plural rule that picks
// a noun's form after a number. Shared by the phrase's numerals and the spoken clock reports.
#pragma once

#include <cstdint>
#include <vector>

// Plural form index of a count: 0 one (1, 21, 101), 1 few (2..4, 22..24), 2 many (0, 5..20).
int plural_form_index(uint64_t n);

// The form of `forms` (three ids: one, few, many) that follows the count n.
const char* plural_pick(const char* const* forms, uint64_t n);

// "one" by gender: 0 masculine, 1 feminine, 2 neuter (other values masculine).
const char* msgid_one(int gender);
// "two": the feminine word for an odd gender value, else the masculine-neuter one.
const char* msgid_two(int gender);
// The name of a decimal digit 0..9 as spelling says it; null otherwise.
const char* msgid_digit(int digit);
// Units 3..19; null otherwise.
const char* msgid_units(int n);
// Tens 2..9 ("twenty" .. "ninety"); null otherwise.
const char* msgid_tens(int n);
// Hundreds 1..9; null otherwise.
const char* msgid_hundreds(int n);
// Day ordinals 1..19; null otherwise.
const char* msgid_ordinal(int n);
// Day ordinals "twentieth" (2) and "thirtieth" (3); null otherwise.
const char* msgid_ordinal_tens(int t);
// Genitive year ordinals 1..20, 30, 40 .. 90; null otherwise.
const char* msgid_ordinal_genitive(int n);
// Weekday 0..6, Monday first; null otherwise.
const char* msgid_weekday(int w);
// Month 0..11 as the date says it; null otherwise.
const char* msgid_month(int m);
// Month 1..12 in the genitive form of the clock editors; null otherwise.
const char* msgid_month_genitive(int m);
// A day of the month 1..31 as an ordinal, in one or two ids; none outside 1..31.
std::vector<const char*> day_ordinal_words(int day);
// A two-digit year of the 2000s (0..99) as a genitive ordinal, in ids; none outside 0..99.
std::vector<const char*> year_words(int year);
// The megabyte and kilobyte nouns after a count; each has one word for the one and many forms.
const char* msgid_megabytes(uint64_t n);
const char* msgid_kilobytes(uint64_t n);

// Thousand, million and milliard nouns in their three forms.
extern const char* const kThousandForms[3];
extern const char* const kMillionForms[3];
extern const char* const kMilliardForms[3];
// Hour, minute and second nouns in their three forms.
extern const char* const kHourForms[3];
extern const char* const kMinuteForms[3];
extern const char* const kSecondForms[3];
