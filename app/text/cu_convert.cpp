/*
 * Converts text between Windows-1251, CP866, UTF-8 and wide strings, with wide text as the middle
 * form: a change from one 8-bit page to another first decodes to wide units and then encodes them.
 * The two general functions cut their input at the first NUL and choose a converter by code page,
 * and the named ones mostly forward to them. UTF-8 decoding passes a callback to utf8_decode_each,
 * which collects the units and decides whether to go on. An unknown page gives an empty result and
 * sets the last error.
 */
#include "app/text/cu_convert.h"

#include "app/text/codepage_tables.h"
#include "app/text/text_format.h"
#include "app/text/text_strings.h"
#include "app/text/utf8_coder.h"
#include "platform/wince/lasterror.h"

#include <algorithm>
#include <iostream>

namespace {

constexpr wchar_t kWhiteSquare = 0x25A1;
constexpr unsigned long kReplacementChar = 0xFFFD;

// The system's table keeps the byte the code page leaves undefined as its C1 control.
constexpr unsigned char kCp1251Undefined = 0x98;

wchar_t systemCp1251ToWide(unsigned char byte)
{
  return byte == kCp1251Undefined ? wchar_t{kCp1251Undefined} : cp1251_byte_to_wide(byte);
}

// Mirrors systemCp1251ToWide: U+0098 is caught before the table, so byte 0x98 survives a trip
// through wide text.
bool systemCp1251ByteOf(wchar_t unit, unsigned char& byte)
{
  if (unit == kCp1251Undefined) {
    byte = kCp1251Undefined;
    return true;
  }
  return cp1251_byte_of(unit, byte);
}

bool isKnownSingleByte(unsigned codePage)
{
  return codePage == CP_ACP || codePage == CP_CP1251 || codePage == CP_CP866;
}

// Gives exactly one byte per unit, so the result is as long as the input.
std::string toSingleByte(std::wstring_view text, unsigned codePage)
{
  std::string out;
  out.reserve(text.size());
  for (const wchar_t unit : text) {
    unsigned char byte = 0;
    const bool found = codePage == CP_CP866 ? cp866_byte_of(unit, byte) : systemCp1251ByteOf(unit, byte);
    out += found ? static_cast<char>(byte) : '?';
  }
  return out;
}

bool isHighSurrogate(unsigned long u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(unsigned long u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Units up to U+FFFF go to the shared coder; only the four-byte form is built here, for instance
// U+1F600 as F0 9F 98 80.
void appendCodePoint(std::string& out, unsigned long cp)
{
  if (cp <= 0xFFFF) {
    utf8_append_unit(out, static_cast<wchar_t>(cp));
    return;
  }
  out += static_cast<char>(0xF0 | (cp >> 18));
  out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (cp & 0x3F));
}

// As the system converter does: a surrogate pair is one code point, a lone half U+FFFD.
std::string toUtf8(std::wstring_view text)
{
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned long u = static_cast<unsigned long>(text[i]);
    if (isHighSurrogate(u) && i + 1 < text.size() && isLowSurrogate(static_cast<unsigned long>(text[i + 1]))) {
      // The low half is consumed here, or the next round would take it for a lone one.
      const unsigned long low = static_cast<unsigned long>(text[++i]);
      // For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      appendCodePoint(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
    } else if (isHighSurrogate(u) || isLowSurrogate(u)) {
      appendCodePoint(out, kReplacementChar);
    } else {
      utf8_append_unit(out, text[i]);
    }
  }
  return out;
}

}  // namespace

std::wstring cu_codepage_to_unicode(unsigned codePage, std::string_view text)
{
  // With no NUL, find gives npos, which min turns into the full size.
  text = text.substr(0, std::min(text.find('\0'), text.size()));
  if (codePage == CP_UTF8) return cu_utf8_to_unicode(text);
  if (!isKnownSingleByte(codePage)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return {};
  }
  std::wstring out;
  out.reserve(text.size());
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    out += codePage == CP_CP866 ? cp866_byte_to_wide(byte) : systemCp1251ToWide(byte);
  }
  return out;
}

std::wstring cu_cp1251_to_unicode(std::string_view text)
{
  return cu_codepage_to_unicode(CP_CP1251, text);
}

std::string cu_unicode_to_codepage(std::wstring_view text, unsigned codePage, size_t maxUnits)
{
  text = text.substr(0, std::min(text.find(L'\0'), text.size()));
  // The limit counts UTF-16 units before conversion, not output bytes. It can split a surrogate
  // pair, and in UTF-8 the half that is left becomes U+FFFD.
  if (maxUnits != 0) text = text.substr(0, maxUnits);
  // Empty text returns before the page is looked at, so it sets no error even for an unknown page.
  if (text.empty()) return {};
  if (codePage == CP_UTF8) return toUtf8(text);
  if (isKnownSingleByte(codePage)) return toSingleByte(text, codePage);

  SetLastError(ERROR_INVALID_PARAMETER);
  // Read back before the stream output, which could change the last error.
  const DWORD error = GetLastError();
  std::cerr << "cu_unicode_to_codepage error " << error << ": " << win32_error_text(error) << std::endl;
  return {};
}

std::string cu_unicode_to_cp1251(std::wstring_view text, size_t maxUnits)
{
  return cu_unicode_to_codepage(text, CP_CP1251, maxUnits);
}

std::string cu_unicode_to_utf8(std::wstring_view text, size_t maxUnits)
{
  return cu_unicode_to_codepage(text, CP_UTF8, maxUnits);
}

std::string cu_cp1251_to_utf8(std::string_view text)
{
  return cu_unicode_to_utf8(cu_cp1251_to_unicode(text));
}

std::string cu_cp1251_to_cp866(std::string_view text, size_t maxUnits)
{
  return cu_unicode_to_codepage(cu_cp1251_to_unicode(text), CP_CP866, maxUnits);
}

std::wstring cu_utf8_to_unicode(std::string_view utf8, wchar_t stop, size_t* endPos)
{
  std::wstring out;
  // The unit is appended before the test, so the stop character is part of the result.
  const size_t end = utf8_decode_each(utf8, [&](const Utf8Step& step) {
    out += step.unit;
    return stop == 0 || step.unit != stop;
  });
  if (endPos != nullptr) *endPos = end;
  return out;
}

size_t cu_utf8_decode_buf(std::string_view utf8, wchar_t* out, size_t capacity, size_t* endPos)
{
  // Two places are held back from the characters. With capacity 5 and "abcde.", room is 3: "abc"
  // and a terminator are stored, and 6 is returned.
  const size_t room = capacity > 2 ? capacity - 2 : 0;
  size_t count = 0;
  const size_t end = utf8_decode_each(utf8, [&](const Utf8Step& step) {
    if (out != nullptr && count < room) out[count] = step.unit;
    // Counts on after the room is used up, so a result above capacity - 2 tells the caller that
    // the text was cut.
    ++count;
    return step.unit != L'.';
  });
  if (out != nullptr && capacity > 0) out[std::min(count, room)] = 0;
  if (endPos != nullptr) *endPos = end;
  return count;
}

std::string cu_utf8_to_cp1251(std::string_view utf8)
{
  return cu_unicode_to_cp1251(cu_utf8_to_unicode(utf8));
}

bool cu_utf8_to_wstring_repl(std::string_view utf8, std::wstring& out, wchar_t replacement)
{
  out.clear();
  bool accepted = true;
  utf8_decode_each(utf8, [&](const Utf8Step& step) {
    if (step.kind != eUtf8Broken) {
      out += step.unit;
      return true;
    }
    // Without a replacement the first broken sequence ends the decoding, and `out` keeps what came
    // before it.
    if (replacement == 0) accepted = false;
    else out += replacement;
    return accepted;
  });
  return accepted;
}

// The decoding serves only as a test and its result is dropped. Windows-1251 bytes that happen to
// form sound UTF-8 are therefore returned unchanged.
std::string cu_to_utf8(std::string_view text)
{
  std::wstring decoded;
  if (cu_utf8_to_wstring_repl(text, decoded, 0)) return std::string(text);
  return cu_cp1251_to_utf8(text);
}

std::string utf8_for_log(std::string_view utf8)
{
  std::wstring decoded;
  // The result can be ignored: with a nonzero replacement the call does not return false.
  cu_utf8_to_wstring_repl(utf8, decoded, kWhiteSquare);
  return cu_unicode_to_cp1251(escape_wide_for_log(decoded, 64));
}
