#include "txtextract/daisy/clock_value.h"

#include <cstddef>
#include <limits>
#include <optional>

namespace {

// Digits beyond these add less than a millisecond to any unit and are ignored.
constexpr size_t kMaxFractionDigits = 12;
constexpr size_t kMaxWholeDigits = 12;

constexpr int64_t kHour = 3600000;
constexpr int64_t kMinute = 60000;
constexpr int64_t kSecond = 1000;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view text)
{
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A decimal number "digits[.digits]" (either side may be empty, not both) at the start of
// `text`, which is advanced past it; read exactly, without binary floating point.
struct Decimal {
  int64_t whole = 0;
  int64_t fraction = 0;  // the fraction's digits as an integer
  int64_t scale = 1;     // 10 to the number of those digits
};

std::optional<Decimal> readDecimal(std::string_view& text)
{
  Decimal number;
  size_t pos = 0;
  size_t wholeDigits = 0;
  while (pos < text.size() && isDigit(text[pos])) {
    if (++wholeDigits > kMaxWholeDigits) return std::nullopt;
    number.whole = number.whole * 10 + (text[pos] - '0');
    ++pos;
  }
  size_t fractionDigits = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    while (pos < text.size() && isDigit(text[pos])) {
      if (fractionDigits < kMaxFractionDigits) {
        number.fraction = number.fraction * 10 + (text[pos] - '0');
        number.scale *= 10;
      }
      ++fractionDigits;
      ++pos;
    }
  }
  if (wholeDigits == 0 && fractionDigits == 0) return std::nullopt;
  text.remove_prefix(pos);
  return number;
}

int64_t toMilliseconds(const Decimal& number, int64_t unit)
{
  return number.whole * unit + number.fraction * unit / number.scale;
}

// One to `maxDigits` digits, the whole of `text`.
std::optional<int64_t> readField(std::string_view text, size_t maxDigits)
{
  if (text.empty() || text.size() > maxDigits) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (!isDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// "h:mm:ss(.f)" or "mm:ss(.f)"; the seconds field carries the fraction.
std::optional<int64_t> readClock(std::string_view text)
{
  const size_t first = text.find(':');
  const size_t second = text.find(':', first + 1);
  if (text.find(':', second == std::string_view::npos ? text.size() : second + 1) != std::string_view::npos)
    return std::nullopt;
  int64_t hours = 0;
  std::optional<int64_t> minutes;
  std::string_view seconds;
  if (second == std::string_view::npos) {
    minutes = readField(text.substr(0, first), kMaxWholeDigits);
    seconds = text.substr(first + 1);
  } else {
    const std::optional<int64_t> h = readField(text.substr(0, first), kMaxWholeDigits);
    if (!h) return std::nullopt;
    hours = *h;
    minutes = readField(text.substr(first + 1, second - first - 1), 2);
    seconds = text.substr(second + 1);
  }
  if (!minutes) return std::nullopt;
  std::string_view rest = seconds;
  const std::optional<Decimal> secs = readDecimal(rest);
  const size_t secondDigits = seconds.find('.') == std::string_view::npos ? seconds.size() : seconds.find('.');
  if (!secs || !rest.empty() || secondDigits == 0 || secondDigits > 2) return std::nullopt;
  return hours * kHour + *minutes * kMinute + toMilliseconds(*secs, kSecond);
}

// A timecount "number[unit]". DTB SMIL names whole units and reads a bare number as seconds;
// SMIL 1.0 needs a unit.
std::optional<int64_t> readTimecount(std::string_view text, bool smil1)
{
  const std::optional<Decimal> number = readDecimal(text);
  if (!number) return std::nullopt;
  if (smil1) {
    // SMIL 1.0 players tell the unit by its first character; "ms" is the one unit that would
    // read as minutes that way.
    if (text.empty()) return std::nullopt;
    if (text.substr(0, 2) == "ms") return toMilliseconds(*number, 1);
    switch (text.front()) {
      case 's': return toMilliseconds(*number, kSecond);
      case 'm': return toMilliseconds(*number, kMinute);
      case 'h': return toMilliseconds(*number, kHour);
      default: return std::nullopt;
    }
  }
  if (text.empty() || text == "s") return toMilliseconds(*number, kSecond);
  if (text == "ms") return toMilliseconds(*number, 1);
  if (text == "min") return toMilliseconds(*number, kMinute);
  if (text == "h") return toMilliseconds(*number, kHour);
  return std::nullopt;
}

bool store(std::optional<int64_t> milliseconds, int32_t& target)
{
  if (!milliseconds || *milliseconds > std::numeric_limits<int32_t>::max()) return false;
  if (target == -1) target = static_cast<int32_t>(*milliseconds);
  return true;
}

}  // namespace

bool ParseClockValue(std::string_view text, int32_t& target)
{
  text = trimmed(text);
  if (text.substr(0, 4) == "npt=") text = trimmed(text.substr(4));
  if (text.find(':') != std::string_view::npos) return store(readClock(text), target);
  return store(readTimecount(text, false), target);
}

bool ParseNptClockValue(std::string_view text, int32_t& target)
{
  text = trimmed(text);
  if (text.substr(0, 4) != "npt=") return false;
  text = trimmed(text.substr(4));
  if (text.find(':') != std::string_view::npos) return store(readClock(text), target);
  return store(readTimecount(text, true), target);
}
