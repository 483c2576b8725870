/*
 * Converts between Windows-1251, UTF-16 and UTF-8, either into caller buffers or into new strings.
 * Single bytes and units go through the code-page table, UTF-8 mostly through the shared coder,
 * while one bounded decoder assembles its characters itself. The buffer functions differ in when
 * they terminate and in what stands for a character without a byte, so they are not
 * interchangeable.
 */
#include "app/text/cp1251_convert.h"

#include "app/text/codepage_tables.h"
#include "app/text/utf8_coder.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

namespace {

std::string_view untilNul(std::string_view text)
{
  // Without a NUL, find gives npos, the largest size, and min falls back to the whole text.
  return text.substr(0, std::min(text.find('\0'), text.size()));
}

std::wstring_view untilNul(std::wstring_view text)
{
  return text.substr(0, std::min(text.find(L'\0'), text.size()));
}

}  // namespace

// Made for chained calls: with 10 units remaining, "abc" leaves `out` on the terminator and 7
// remaining, and the next call overwrites that terminator. When nothing is converted, no
// terminator is written either, so the caller must have one in place.
size_t cp1251_to_wide_buf(wchar_t*& out, const char* text, size_t& remaining)
{
  if (text == nullptr || remaining == 0) return 0;
  const size_t count = std::min(remaining - 1, std::strlen(text));
  if (count == 0) return 0;
  for (size_t i = 0; i < count; ++i) out[i] = cp1251_byte_to_wide(static_cast<unsigned char>(text[i]));
  out[count] = 0;
  out += count;
  remaining -= count;
  return count;
}

size_t wide_to_cp1251_buf(char*& out, const wchar_t* text, size_t& remaining)
{
  if (text == nullptr || remaining == 0) return 0;
  const size_t count = std::min(remaining - 1, std::wcslen(text));
  if (count == 0) return 0;
  for (size_t i = 0; i < count; ++i) {
    // Starts at 0 because the lookup stores a byte only on success; a failed one thus writes 0,
    // which ends the text early for readers that stop at NUL.
    unsigned char byte = 0;
    cp1251_byte_of(text[i], byte);
    out[i] = static_cast<char>(byte);
  }
  out[count] = 0;
  out += count;
  remaining -= count;
  return count;
}

const wchar_t* wide_to_cp1251_n(const wchar_t* text, char* out, size_t maxCount)
{
  // In place, byte i is written only after unit i (which covers it) has been read.
  for (size_t i = 0; i < maxCount; ++i) {
    const wchar_t unit = text[i];
    if (unit == 0) {
      out[i] = 0;
      return text + i + 1;
    }
    unsigned char byte = 0;
    out[i] = cp1251_byte_of(unit, byte) ? static_cast<char>(byte) : '.';
  }
  return text + maxCount;
}

const char* cp1251_to_wide_n(const char* text, wchar_t* out, size_t maxCount)
{
  for (size_t i = 0; i < maxCount; ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte == 0) {
      out[i] = 0;
      return text + i + 1;
    }
    out[i] = cp1251_byte_to_wide(byte);
  }
  return text + maxCount;
}

size_t utf8_to_wide(const char* utf8, wchar_t* out, size_t capacity)
{
  if (capacity == 0) return 0;
  size_t written = 0;
  // The callback stores before it checks for room, so a capacity of 1 must not reach it. With
  // capacity 4 it stops after the third unit, leaving the last place for the terminator.
  if (utf8 != nullptr && capacity > 1) {
    utf8_decode_each(utf8, [&](const Utf8Step& step) {
      out[written++] = step.unit;
      return written + 1 < capacity;
    });
  }
  out[written] = 0;
  return written;
}

size_t cp1251_to_utf8(const char* text, char* out)
{
  if (text == nullptr) {
    if (out != nullptr) *out = 0;
    return 0;
  }
  std::string encoded = cp1251_to_utf8_str(text);
  // The extra byte copies the terminator, so `out` needs one byte more than the returned count.
  if (out != nullptr) std::memcpy(out, encoded.c_str(), encoded.size() + 1);
  return encoded.size();
}

size_t utf8_to_cp1251_buf(const char* utf8, char* out, size_t inLength, size_t outCapacity)
{
  if (outCapacity == 0) return 0;
  size_t written = 0;
  size_t pos = 0;
  while (utf8 != nullptr && pos < inLength && written + 1 < outCapacity) {
    const unsigned char lead = static_cast<unsigned char>(utf8[pos]);
    if (lead == 0) break;
    unsigned continuations = 0;
    unsigned long value = lead;
    if (lead >= 0x80 && !utf8_lead(lead, continuations, value)) break;
    // This decoder trusts the lead byte: continuation bytes are not checked.
    if (pos + continuations >= inLength) break;
    // Each continuation byte adds 6 bits: 0x10 from the lead and 0x90 next give 0x410.
    for (unsigned i = 1; i <= continuations; ++i) value = (value << 6) | (utf8[pos + i] & 0x3F);
    pos += continuations + 1;
    unsigned char byte = 0;
    // The range is tested before the cast, since a 16-bit wchar_t would cut a larger value down to
    // an unrelated unit.
    if (value <= 0xFFFF && cp1251_byte_of(static_cast<wchar_t>(value), byte)) {
      out[written++] = static_cast<char>(byte);
    }
  }
  out[written] = 0;
  return written;
}

std::string cp1251_to_utf8_str(std::string_view text)
{
  std::string out;
  for (const char c : untilNul(text)) {
    const wchar_t unit = cp1251_byte_to_wide(static_cast<unsigned char>(c));
    if (unit != 0) utf8_append_unit(out, unit);
  }
  return out;
}

std::wstring cp1251_to_wstring(std::string_view text)
{
  std::wstring out;
  // Keeps one unit per byte, so positions match the source text; an undefined byte becomes an
  // embedded U+0000.
  for (const char c : untilNul(text)) out += cp1251_byte_to_wide(static_cast<unsigned char>(c));
  return out;
}

std::string utf8_to_cp1251_str(std::string_view utf8)
{
  std::string out;
  utf8_decode_each(utf8, [&](const Utf8Step& step) {
    unsigned char byte = 0;
    if (cp1251_byte_of(step.unit, byte)) out += static_cast<char>(byte);
    return true;
  });
  return out;
}

std::string wstring_to_utf8(std::wstring_view text)
{
  std::string out;
  for (const wchar_t unit : untilNul(text)) utf8_append_unit(out, unit);
  return out;
}
