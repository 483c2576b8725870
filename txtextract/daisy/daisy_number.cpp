/*
 * Parses a leading decimal integer by hand, gathering digits in 64 bits and writing `value` only
 * on success.
 */
#include "txtextract/daisy/daisy_number.h"

#include <cstdint>
#include <limits>

bool daisy_read_int(std::string_view text, int& value)
{
  size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r'))) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  const size_t digitsStart = pos;
  int64_t magnitude = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    magnitude = magnitude * 10 + (text[pos] - '0');
    // One past the maximum passes because, with a 32-bit int, "-2147483648" has magnitude
    // 2147483648; without the minus the later check refuses it.
    if (magnitude > int64_t(std::numeric_limits<int>::max()) + 1) return false;
    ++pos;
  }
  if (pos == digitsStart) return false;
  const int64_t signedValue = negative ? -magnitude : magnitude;
  if (signedValue > std::numeric_limits<int>::max()) return false;
  value = static_cast<int>(signedValue);
  return true;
}
