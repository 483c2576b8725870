/*
 * Reads numbers out of setting texts and decides what the log may show, without any shared state.
 * Both number readers take off blanks and one sign, read the digits into 64 bits and only then
 * test the range, leaving the caller's value untouched on failure. The log side masks a value by
 * the name of its key alone, whatever the value holds.
 */
#include "app/settings/settings_text.h"

#include "app/text/text_format.h"

#include <cctype>
#include <charconv>
#include <cstdint>

namespace {

// Skips the blanks that scanf skips and an optional sign; the digits start at the result.
size_t skipToDigits(const std::string& text, bool& negative)
{
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  return i;
}

// Leading decimal digits as a 64-bit magnitude; false without digits or when too long.
bool leadingMagnitude(const std::string& text, int64_t& magnitude, bool& negative)
{
  const size_t start = skipToDigits(text, negative);
  const char* first = text.data() + start;
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(first, last, magnitude);
  // from_chars accepts a minus itself, so "--5" arrives here as -5; the last test turns it down.
  return error == std::errc() && end != first && magnitude >= 0;
}

bool endsWith(const std::string& text, const char* suffix)
{
  const std::string tail(suffix);
  // The size test comes first because the subtraction would wrap for a text shorter than the
  // suffix.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

bool settings_parse_int(const std::string& text, int& value)
{
  int64_t magnitude = 0;
  bool negative = false;
  if (!leadingMagnitude(text, magnitude, negative)) return false;
  const int64_t signedValue = negative ? -magnitude : magnitude;
  // The sign is already applied, so -2147483648 passes while 2147483648 does not.
  if (signedValue < INT32_MIN || signedValue > INT32_MAX) return false;
  value = static_cast<int>(signedValue);
  return true;
}

bool settings_parse_unsigned(const std::string& text, unsigned& value)
{
  int64_t magnitude = 0;
  bool negative = false;
  if (!leadingMagnitude(text, magnitude, negative) || magnitude > UINT32_MAX) return false;
  value = negative ? 0u - static_cast<unsigned>(magnitude) : static_cast<unsigned>(magnitude);
  return true;
}

bool settings_is_secret_key(const std::string& key)
{
  std::string lower;
  for (char c : key) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  // These words count anywhere in the name, the short ones below only as the whole name or its
  // ending. So "wifi_key" is hidden, while "book_pass_by" and "monkey" stay readable.
  for (const char* word : {"password", "passwd", "token", "secret", "cookie"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return lower == "key" || lower == "pass" || endsWith(lower, "_key") || endsWith(lower, "_pass") ||
         endsWith(lower, "_pwd");
}

std::string settings_value_for_log(const std::string& key, const std::string& value)
{
  if (!settings_is_secret_key(key)) return value;
  return string_printf("*** (%zu bytes)", value.size());
}
