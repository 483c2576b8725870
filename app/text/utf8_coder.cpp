#include "app/text/utf8_coder.h"

#include "platform/devroot/utf8_value.h"

namespace {

constexpr wchar_t kWhiteSquare = 0x25A1;
constexpr wchar_t kUtf8Unreadable = 0xFFFD;

unsigned char byteAt(std::string_view text, size_t pos)
{
  return pos < text.size() ? static_cast<unsigned char>(text[pos]) : 0;
}

// Texts stay in the Basic Multilingual Plane: a wider value is the white square.
unsigned long bmpValue(wchar_t unit)
{
  const unsigned long u = static_cast<unsigned long>(unit);
  return u > 0xFFFF ? kWhiteSquare : u;
}

}  // namespace

bool utf8_lead(unsigned char lead, unsigned& continuations, unsigned long& value)
{
  struct LeadForm {
    unsigned char mask;
    unsigned char marker;
  };
  // 110xxxxx, 1110xxxx, 11110xxx: one, two or three continuation bytes follow.
  static constexpr LeadForm kForms[] = {{0xE0, 0xC0}, {0xF0, 0xE0}, {0xF8, 0xF0}};
  for (unsigned i = 0; i < 3; ++i) {
    if ((lead & kForms[i].mask) != kForms[i].marker) continue;
    continuations = i + 1;
    value = lead & static_cast<unsigned char>(~kForms[i].mask);
    return true;
  }
  return false;
}

Utf8Step utf8_decode_step(std::string_view text, size_t pos)
{
  const unsigned char lead = byteAt(text, pos);
  if (lead == 0) return {eUtf8End, 0, pos, true};
  if (lead < 0x80) return {eUtf8Char, lead, pos + 1, false};

  unsigned continuations = 0;
  unsigned long value = 0;
  if (!utf8_lead(lead, continuations, value)) return {eUtf8BadLead, 0, pos, false};

  size_t next = pos + 1;
  for (unsigned i = 0; i < continuations; ++i, ++next) {
    const unsigned char c = byteAt(text, next);
    // A sequence cut short keeps what it gathered. The byte that cut it is not part of it:
    // it starts the next character, so a name in a single-byte code page keeps its dot and
    // extension.
    if (c == 0) return {eUtf8Broken, static_cast<wchar_t>(value), next, true};
    if ((c & 0xC0) != 0x80) return {eUtf8Broken, static_cast<wchar_t>(value), next, false};
    value = (value << 6) | (c & 0x3F);
  }
  if (!utf8_value_allowed(continuations, static_cast<uint32_t>(value))) return {eUtf8Broken, kUtf8Unreadable, next, false};
  const wchar_t unit = value > 0xFFFF ? kWhiteSquare : static_cast<wchar_t>(value);
  return {eUtf8Char, unit, next, false};
}

void utf8_append_unit(std::string& out, wchar_t unit)
{
  const unsigned long u = bmpValue(unit);
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

size_t utf8_unit_length(wchar_t unit)
{
  const unsigned long u = bmpValue(unit);
  return u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
}
