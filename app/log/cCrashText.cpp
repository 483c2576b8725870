/*
 * Appends text and numbers to fixed arrays inside the two builder objects, with no heap allocation
 * of its own. The public appends return their object, so calls chain into one line, and whatever
 * exceeds the capacity is dropped without an error. Wide text passes through put, the one place
 * that checks its bound; the 8-bit builder checks in its own loops and rewrites the terminator
 * after every append.
 */
#include "app/log/cCrashText.h"

#include "app/text/codepage_tables.h"

void cCrashText::put(wchar_t unit)
{
  if (m_size < kCapacity) m_text[m_size++] = unit;
}

cCrashText& cCrashText::cp1251(const char* text)
{
  for (; text != nullptr && *text != '\0'; ++text) {
    const wchar_t unit = cp1251_byte_to_wide(static_cast<unsigned char>(*text));
    // A byte for which the table gives 0 becomes a question mark, so no zero unit enters the line
    // from here.
    put(unit != 0 ? unit : L'?');
  }
  return *this;
}

cCrashText& cCrashText::utf8(const char* text)
{
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  while (bytes != nullptr && *bytes != 0) {
    const unsigned lead = *bytes++;
    unsigned extra = 0;
    uint32_t code = lead;
    if (lead >= 0xF0 && lead < 0xF8) {
      extra = 3;
      code = lead & 0x07;
    } else if (lead >= 0xE0) {
      extra = 2;
      code = lead & 0x0F;
    } else if (lead >= 0xC0) {
      extra = 1;
      code = lead & 0x1F;
    } else if (lead >= 0x80) {
      put(0xFFFD);
      continue;
    }
    bool broken = lead >= 0xF8;
    for (unsigned i = 0; i < extra && !broken; ++i) {
      // The offending byte is not consumed and starts the next round: C3 41 gives U+FFFD and then
      // A. A terminator inside a sequence fails this test too, which keeps the read within the
      // string.
      if ((*bytes & 0xC0) != 0x80) {
        broken = true;
        break;
      }
      // Six bits join per byte: E2 82 AC goes 0x2, 0x82, 0x20AC.
      code = (code << 6) | (*bytes++ & 0x3F);
    }
    // Texts stay in the Basic Multilingual Plane: one unit per character.
    if (broken) {
      put(0xFFFD);
    } else {
      put(code > 0xFFFF ? static_cast<wchar_t>(0x25A1) : static_cast<wchar_t>(code));
    }
  }
  return *this;
}

cCrashText& cCrashText::wide(const wchar_t* text)
{
  for (; text != nullptr && *text != L'\0'; ++text) put(*text);
  return *this;
}

cCrashText& cCrashText::wide(const wchar_t* text, size_t count)
{
  for (size_t i = 0; i < count; ++i) put(text[i]);
  return *this;
}

cCrashText& cCrashText::hex(uint64_t value, unsigned digits, bool upper)
{
  const char* symbols = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  wchar_t reversed[16];
  unsigned count = 0;
  do {
    reversed[count++] = static_cast<wchar_t>(symbols[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  // The digit count is a minimum, not a width: 0x1F with 4 gives 001F, while 0x12345 with 4 keeps
  // all five.
  for (unsigned i = count; i < digits; ++i) put(L'0');
  while (count > 0) put(reversed[--count]);
  return *this;
}

cCrashText& cCrashText::dec(uint64_t value, unsigned digits)
{
  // The largest 64-bit value has 20 decimal digits; 0 still yields one, as the loop runs before
  // its test.
  wchar_t reversed[20];
  unsigned count = 0;
  do {
    reversed[count++] = static_cast<wchar_t>(L'0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (unsigned i = count; i < digits; ++i) put(L'0');
  while (count > 0) put(reversed[--count]);
  return *this;
}

cCrashText& cCrashText::signedDec(int64_t value)
{
  if (value >= 0) return dec(static_cast<uint64_t>(value));
  put(L'-');
  // Negating in unsigned arithmetic keeps the lowest int64_t value defined: it prints as
  // -9223372036854775808.
  return dec(0 - static_cast<uint64_t>(value));
}

cCrashChars& cCrashChars::text(const char* text)
{
  // One place stays reserved for the terminator, so at most 1023 bytes of text fit.
  for (; text != nullptr && *text != '\0' && m_size + 1 < kCapacity; ++text) m_text[m_size++] = *text;
  m_text[m_size] = '\0';
  return *this;
}

cCrashChars& cCrashChars::dec(uint64_t value, unsigned digits)
{
  char reversed[20];
  unsigned count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (unsigned i = count; i < digits && m_size + 1 < kCapacity; ++i) m_text[m_size++] = '0';
  while (count > 0 && m_size + 1 < kCapacity) m_text[m_size++] = reversed[--count];
  m_text[m_size] = '\0';
  return *this;
}

cCrashChars& cCrashChars::hex(uint64_t value, unsigned digits)
{
  char reversed[16];
  unsigned count = 0;
  do {
    reversed[count++] = "0123456789abcdef"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  for (unsigned i = count; i < digits && m_size + 1 < kCapacity; ++i) m_text[m_size++] = '0';
  while (count > 0 && m_size + 1 < kCapacity) m_text[m_size++] = reversed[--count];
  m_text[m_size] = '\0';
  return *this;
}

void cCrashChars::clear()
{
  m_size = 0;
  m_text[0] = '\0';
}
