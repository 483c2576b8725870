// Which values a complete UTF-8 sequence may stand for: the one rule that every decoder of the
// program and of the device root's name matcher shares.
#pragma once

#include <cstdint>

// Whether a sequence of a lead byte and `continuations` (1 to 3) continuation bytes may give
// `value`. Not: a value that a shorter sequence writes (an overlong form, such as C0 AE or
// E0 80 AE for "."), a surrogate half, or a value beyond U+10FFFF; taken at their value, such
// bytes would stand for another character than they say.
inline bool utf8_value_allowed(unsigned continuations, uint32_t value)
{
  static constexpr uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  return value >= kLeast[continuations] && (value < 0xD800 || value > 0xDFFF) && value <= 0x10FFFF;
}
