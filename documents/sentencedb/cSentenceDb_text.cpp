// The text conversions of the sentence database: UTF-16 held one unit per wide character,
// converted through the object's iconv descriptors, and the cleaning of damaged UTF-8.
#include "documents/sentencedb/cSentenceDb.h"

#include "app/text/cu_convert.h"
#include "app/text/IconvConverter.h"
#include "app/text/speakable_cp1251.h"

#include <new>

namespace {

const char kBadEncoding[] = "Неверная кодировка.";
const char kFileWord[] = " Файл ";
const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// The UTF-16LE bytes of a text; false when an element is no UTF-16 unit at all.
bool packUtf16(std::wstring_view text, std::string& bytes) {
  bytes.clear();
  bytes.reserve(text.size() * 2);
  for (const wchar_t unit : text) {
    const auto value = static_cast<unsigned long>(unit);
    if (value > 0xFFFF)
      return false;
    bytes.push_back(static_cast<char>(value & 0xFF));
    bytes.push_back(static_cast<char>(value >> 8));
  }
  return true;
}

std::wstring unpackUtf16(const std::string& bytes) {
  std::wstring text;
  text.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                        static_cast<unsigned char>(bytes[i + 1]) << 8));
  return text;
}

// The length of the well-formed UTF-8 sequence at `pos` (RFC 3629), 0 when the byte there
// begins none: a stray continuation byte, C0, C1, F5 to FF, an overlong form, a surrogate,
// a code point above U+10FFFF, or a sequence cut short.
size_t wellFormedLength(std::string_view text, size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80)
    return 1;
  size_t length = 0;
  unsigned char secondLow = 0x80;
  unsigned char secondHigh = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0)
      secondLow = 0xA0;
    if (lead == 0xED)
      secondHigh = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0)
      secondLow = 0x90;
    if (lead == 0xF4)
      secondHigh = 0x8F;
  } else {
    return 0;
  }
  if (text.size() - pos < length)
    return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[pos + i]);
    const unsigned char low = i == 1 ? secondLow : 0x80;
    const unsigned char high = i == 1 ? secondHigh : 0xBF;
    if (byte < low || byte > high)
      return 0;
  }
  return length;
}

// The whole of `input` converted strictly; false (output empty) when any of it cannot be.
bool convertWhole(IconvConverter& converter, std::string_view input, std::string& output)
{
  output.clear();
  try {
    converter.convert(input, output);
    return true;
  } catch (const std::runtime_error&) {
    output.clear();
    return false;
  }
}

}  // namespace

std::string cSentenceDb::toUtf8(std::wstring_view text, std::wstring_view sourcePath) {
  if (!m_utf16ToUtf8)
    return std::string();
  try {
    std::string units;
    std::string utf8;
    if (packUtf16(text, units) && convertWhole(*m_utf16ToUtf8, units, utf8))
      return utf8;
    std::string message = kBadEncoding;
    if (!sourcePath.empty())
      message += kFileWord + cu_unicode_to_utf8(sourcePath);
    return message;
  } catch (const std::bad_alloc&) {
    return std::string();
  }
}

std::wstring cSentenceDb::toUtf16(std::string_view text) {
  std::string units;
  if (!m_utf8ToUtf16 || !convertWhole(*m_utf8ToUtf16, text, units))
    return std::wstring();
  return unpackUtf16(units);
}

bool cSentenceDb::toCp1251(std::wstring_view text, std::string& cp1251) {
  cp1251.clear();
  if (!m_toCp1251)
    return false;
  std::string units;
  if (packUtf16(text, units) && convertWhole(*m_toCp1251, units, cp1251))
    return true;
  // One character without a byte (a stress mark, a Greek letter) must not cost the listener the
  // whole sentence.
  return speakable_cp1251(text, cp1251);
}

bool cSentenceDb::measureUtf8(std::string_view text, int32_t& utf16Length) {
  const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = begin + text.size();
  int32_t units = 0;
  for (const unsigned char* p = begin; p < end;) {
    // Latin and Cyrillic letters, the bulk of every text, are checked here at once.
    if (*p < 0x80) {
      ++p;
    } else if (*p >= 0xC2 && *p <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
      p += 2;
    } else {
      const size_t length = wellFormedLength(text, static_cast<size_t>(p - begin));
      if (length == 0)
        return false;
      // Code points above U+FFFF take a surrogate pair.
      units += length == 4 ? 1 : 0;
      p += length;
    }
    ++units;
  }
  utf16Length = units;
  return true;
}

std::string cSentenceDb::sanitizeUtf8(std::string_view text, int32_t& utf16Length) {
  std::string clean;
  clean.reserve(text.size());
  utf16Length = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t length = wellFormedLength(text, pos);
    if (length == 0) {
      clean += kReplacement;
      ++utf16Length;
      ++pos;
      continue;
    }
    clean.append(text.substr(pos, length));
    // Code points above U+FFFF take a surrogate pair.
    utf16Length += length == 4 ? 2 : 1;
    pos += length;
  }
  return clean;
}
