// The cardinal numbers and the digit, percent and size words of the phrase builder.
#include "sound/numbers/cardinal.h"

#include "sound/numbers/number_words.h"
#include "sound/phrase/cComplexPhrase.h"

#include <limits>

namespace {

constexpr uint64_t kThousand = 1000;
// Built from 64-bit factors, so the group arithmetic stays in uint64_t.
constexpr uint64_t kMillion = 1000 * kThousand;
constexpr uint64_t kMilliard = 1000 * kMillion;

// A count of thousands, millions or milliards and its noun; one alone is the noun alone.
void append_group(cComplexPhrase& phrase, uint64_t count, int gender, const char* const* forms)
{
  // An empty group is silent: 1000000 says nothing about thousands.
  if (count == 0) return;
  // The count may itself exceed a thousand, so this recurses: 10^12 is the cardinal 1000 followed
  // by the milliard noun. It ends because the count is at least a thousand times smaller than the
  // number it came from.
  if (count != 1) append_cardinal(phrase, count, gender);
  phrase.appendMessage(plural_pick(forms, count));
}

// Expects n in 0..999 and appends nothing for 0, which append_cardinal relies on after round
// thousands.
void append_below_thousand(cComplexPhrase& phrase, int n, int gender)
{
  phrase.appendHundreds(n / 100);
  const int rest = n % 100;
  if (rest >= 10) {
    if (rest < 20) {
      // 10 to 19 are single words, so no separate last digit may follow.
      phrase.appendUnits(rest);
      return;
    }
    phrase.appendTens(rest / 10);
  }
  const int last = rest % 10;
  if (last == 1) {
    phrase.appendMessage(msgid_one(gender));
  } else if (last == 2) {
    phrase.appendMessage(msgid_two(gender));
  } else {
    // Here the digit is 0 or 3..9; 0 is outside the units table and adds nothing, so 40 stays one
    // word.
    phrase.appendUnits(last);
  }
}

void append_if(cComplexPhrase& phrase, const char* msgid)
{
  if (msgid) phrase.appendMessage(msgid);
}

}  // namespace

void append_cardinal(cComplexPhrase& phrase, uint64_t n, int gender)
{
  // Zero needs its own word up front, since each group below is silent when it is zero.
  if (n == 0) {
    phrase.appendMessage("MSGID_0");
    return;
  }
  append_group(phrase, n / kMilliard, 0, kMilliardForms);
  append_group(phrase, n % kMilliard / kMillion, 0, kMillionForms);
  // The thousand noun is feminine whatever the caller's gender, so 2000 gives 2_2 and 1000_2. The
  // caller's gender reaches only the last three digits.
  append_group(phrase, n % kMillion / kThousand, 1, kThousandForms);
  append_below_thousand(phrase, static_cast<int>(n % kThousand), gender);
}

void cComplexPhrase::appendNumber(int n, int gender, const char* const* prefixForms,
                                  const char* const* suffixForms)
{
  uint64_t magnitude = static_cast<uint64_t>(n);
  if (n < 0) {
    appendMessage("MSGID_MINUS");
    // Widened before negation because -INT_MIN does not fit in an int; the magnitude becomes
    // 2147483648.
    magnitude = static_cast<uint64_t>(-static_cast<int64_t>(n));
  }
  // The prefix is spoken before the number but still takes its plural form from it.
  if (prefixForms) appendMessage(plural_pick(prefixForms, magnitude));
  append_cardinal(*this, magnitude, gender);
  if (suffixForms) appendMessage(plural_pick(suffixForms, magnitude));
}

void cComplexPhrase::appendOrdinal(int n) { append_if(*this, msgid_ordinal(n)); }

void cComplexPhrase::appendUnits(int n) { append_if(*this, msgid_units(n)); }

void cComplexPhrase::appendTens(int n) { append_if(*this, msgid_tens(n)); }

void cComplexPhrase::appendHundreds(int n) { append_if(*this, msgid_hundreds(n)); }

void cComplexPhrase::appendOrdinalGenitive(int n) { append_if(*this, msgid_ordinal_genitive(n)); }

void cComplexPhrase::appendPercent(uint64_t value, uint64_t divisor)
{
  uint64_t number = value;
  // A zero divisor means that value already is the percentage.
  if (divisor != 0) {
    // The product is taken in 128 bits so that no 64-bit value overflows it.
    const unsigned __int128 quotient = static_cast<unsigned __int128>(value) * 100 / divisor;
    const uint64_t largest = std::numeric_limits<uint64_t>::max();
    // The quotient is cut, not rounded, so 1 of 3 gives 33. Dividing by a small divisor can exceed
    // 64 bits, hence the cap.
    number = quotient > largest ? largest : static_cast<uint64_t>(quotient);
  }
  static const char* const kPercentForms[3] = {"MSGID_PERCENT1", "MSGID_PERCENT2", "MSGID_PERCENT3"};
  append_cardinal(*this, number, 0);
  appendMessage(plural_pick(kPercentForms, number));
}

void cComplexPhrase::appendDigits(uint64_t value)
{
  bool started = false;
  // Starts at 10^19, the largest power of ten in 64 bits; the loop ends when 1 / 10 gives 0.
  for (uint64_t power = 10000000000000000000ull; power != 0; power /= 10) {
    const int digit = static_cast<int>(value / power);
    value %= power;
    // Leading zeros are skipped, but the last digit is always spoken so that 0 is not silent.
    started = started || digit != 0 || power == 1;
    if (started) appendMessage(msgid_digit(digit));
  }
}

void cComplexPhrase::appendSizeKb(uint64_t kilobytes)
{
  const uint64_t megabytes = kilobytes / 1024;
  if (megabytes > 0) {
    append_cardinal(*this, megabytes, 0);
    appendMessage(msgid_megabytes(megabytes));
  }
  // The remainder is spoken even when it is 0: 1024 gives one megabyte and zero kilobytes.
  const uint64_t rest = kilobytes % 1024;
  append_cardinal(*this, rest, 0);
  appendMessage(msgid_kilobytes(rest));
}
