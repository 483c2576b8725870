/*
 * Converts between wide text and UTF-8 one code point at a time, and folds names for comparison.
 * Broken input does not stop a conversion: the bad part becomes U+FFFD and the work goes on after
 * it, so callers get no error to check.
 */
#include "platform/registry/registry_text.h"

namespace regtext {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void appendUtf8(std::string& out, char32_t c)
{
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void appendUnits(std::wstring& out, char32_t c)
{
  if (c < 0x10000) {
    out += static_cast<wchar_t>(c);
    return;
  }
  // U+1F600 leaves 0xF600 after the subtraction; its upper ten bits give 0xD83D, its lower ten
  // 0xDE00.
  c -= 0x10000;
  out += static_cast<wchar_t>(0xD800 + (c >> 10));
  out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
}

bool isHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Decodes one UTF-8 sequence at `pos`; advances past it, or past one byte when it is broken.
char32_t decodeOne(std::string_view bytes, size_t& pos)
{
  const unsigned char lead = static_cast<unsigned char>(bytes[pos++]);
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t c = 0;
  // The smallest code point that needs this many bytes; a lower result means an overlong form,
  // such as C0 80 for zero.
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, c = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, c = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, c = lead & 0x07, minimum = 0x10000;
  } else {
    return kReplacement;
  }
  if (pos + extra > bytes.size()) return kReplacement;
  for (int i = 0; i < extra; ++i) {
    const unsigned char next = static_cast<unsigned char>(bytes[pos + i]);
    // `pos` has moved past the lead byte only, so the byte that broke the sequence is decoded
    // afresh: E2 41 gives U+FFFD and then "A".
    if ((next & 0xC0) != 0x80) return kReplacement;
    c = (c << 6) | (next & 0x3F);
  }
  if (c < minimum || c > 0x10FFFF || isHighSurrogate(c) || isLowSurrogate(c)) return kReplacement;
  pos += extra;
  return c;
}

}  // namespace

std::string toUtf8(std::wstring_view text)
{
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = static_cast<char32_t>(text[i]);
    // The reverse of appendUnits: 0xD83D and 0xDE00 join to U+1F600, and the extra step skips the
    // second unit.
    if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
      // A code point above U+FFFF held in a single wide wchar_t is not touched here and is encoded
      // as it is.
      ++i;
    } else if (isHighSurrogate(c) || isLowSurrogate(c) || c > 0x10FFFF) {
      c = kReplacement;
    }
    appendUtf8(out, c);
  }
  return out;
}

std::wstring fromUtf8(std::string_view bytes)
{
  std::wstring out;
  out.reserve(bytes.size());
  size_t pos = 0;
  while (pos < bytes.size()) appendUnits(out, decodeOne(bytes, pos));
  return out;
}

std::wstring fold(std::wstring_view name)
{
  std::wstring out(name);
  for (wchar_t& c : out) {
    // Maps to upper case, on which the root names in the path table depend. Other letters, such as
    // accented Latin ones, stay distinct by case.
    if (c >= L'a' && c <= L'z') {
      c = static_cast<wchar_t>(c - 0x20);
    } else if (c >= 0x0430 && c <= 0x044F) {
      c = static_cast<wchar_t>(c - 0x20);
    } else if (c >= 0x0450 && c <= 0x045F) {
      c = static_cast<wchar_t>(c - 0x50);
    }
  }
  return out;
}

}  // namespace regtext
