#include "app/text/speakable_cp1251.h"

#include "app/text/codepage_tables.h"
#include "app/text/latin_base.h"
#include "app/text/speakable_names.h"
#include "app/text/utf8_coder.h"

#include <cctype>

namespace {

struct sSpeakableRange {
  wchar_t first;
  wchar_t last;
};

// Marks written over the letter before them, the Russian stress mark U+0301 among them.
constexpr sSpeakableRange kCombiningMarks[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x20D0, 0x20FF}, {0xFE20, 0xFE2F},
};

// Characters that show nothing: zero-width spaces and joiners, direction marks, variation
// selectors, the byte order mark.
constexpr sSpeakableRange kInvisibles[] = {
    {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x2064}, {0xFE00, 0xFE0F}, {0xFEFF, 0xFEFF},
};

// Spaces of other widths and line separators; they still part words.
constexpr sSpeakableRange kSpaces[] = {
    {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000},
};

struct sSpeakableSubstitute {
  wchar_t ch;
  wchar_t substitute;
};

// Cyrillic letters with marks, and dashes, that Windows-1251 holds in another form.
constexpr sSpeakableSubstitute kSubstitutes[] = {
    {0x0400, 0x0415}, {0x040D, 0x0418}, {0x0450, 0x0435}, {0x045D, 0x0438}, {0x04C1, 0x0416},
    {0x04C2, 0x0436}, {0x04D0, 0x0410}, {0x04D1, 0x0430}, {0x04D2, 0x0410}, {0x04D3, 0x0430},
    {0x04D6, 0x0415}, {0x04D7, 0x0435}, {0x04DC, 0x0416}, {0x04DD, 0x0436}, {0x04DE, 0x0417},
    {0x04DF, 0x0437}, {0x04E2, 0x0418}, {0x04E3, 0x0438}, {0x04E4, 0x0418}, {0x04E5, 0x0438},
    {0x04E6, 0x041E}, {0x04E7, 0x043E}, {0x04EC, 0x042D}, {0x04ED, 0x044D}, {0x04EE, 0x0423},
    {0x04EF, 0x0443}, {0x04F0, 0x0423}, {0x04F1, 0x0443}, {0x04F2, 0x0423}, {0x04F3, 0x0443},
    {0x04F4, 0x0427}, {0x04F5, 0x0447}, {0x04F8, 0x042B}, {0x04F9, 0x044B},
    {0x2010, L'-'}, {0x2011, L'-'}, {0x2012, 0x2013}, {0x2015, 0x2014},
};

template <size_t N>
bool inRanges(const sSpeakableRange (&ranges)[N], wchar_t ch)
{
  for (const sSpeakableRange& range : ranges) {
    if (ch >= range.first && ch <= range.last) return true;
  }
  return false;
}

wchar_t substituteOf(wchar_t ch)
{
  for (const sSpeakableSubstitute& entry : kSubstitutes) {
    if (entry.ch == ch) return entry.substitute;
  }
  return 0;
}

bool isWordCharacter(wchar_t ch)
{
  return (ch < 0x80 && std::isalnum(static_cast<unsigned char>(ch))) || (ch >= 0x0400 && ch <= 0x04FF);
}

// Collects the Windows-1251 bytes; a name stands apart from the words around it.
class cSpeakableWriter {
public:
  explicit cSpeakableWriter(std::string& out) : m_out(out) {}

  // Appends `ch` when Windows-1251 has a byte for it.
  bool put(wchar_t ch)
  {
    unsigned char byte = 0;
    if (ch > 0xFFFF || !cp1251_byte_of(ch, byte)) return false;
    const bool word = isWordCharacter(ch);
    if (word && m_nameBefore) m_out += ' ';
    m_out += static_cast<char>(byte);
    m_nameBefore = false;
    m_sayable = m_sayable || word;
    return true;
  }

  void putLetters(const char* letters)
  {
    while (*letters != '\0') put(static_cast<unsigned char>(*letters++));
  }

  void putName(const char16_t* name)
  {
    if (!m_out.empty() && m_out.back() != ' ') m_out += ' ';
    m_nameBefore = false;
    while (*name != u'\0') put(*name++);
    m_nameBefore = true;
  }

  bool sayable() const { return m_sayable; }

private:
  std::string& m_out;
  bool m_nameBefore = false;
  bool m_sayable = false;
};

}  // namespace

namespace {

// Converts by the rules above; returns whether a letter or digit was left.
bool convertSpeakable(std::wstring_view text, std::string& cp1251)
{
  cp1251.clear();
  cSpeakableWriter writer(cp1251);
  for (const wchar_t ch : text) {
    if (writer.put(ch) || inRanges(kCombiningMarks, ch) || inRanges(kInvisibles, ch)) continue;
    if (inRanges(kSpaces, ch)) {
      writer.put(L' ');
    } else if (const wchar_t substitute = substituteOf(ch); substitute != 0) {
      writer.put(substitute);
    } else if (const char* letters = latin_base_letters(static_cast<uint32_t>(ch))) {
      writer.putLetters(letters);
    } else if (const char16_t* name = ch <= 0xFFFF ? speakable_char_name(static_cast<char16_t>(ch)) : nullptr) {
      writer.putName(name);
    }
  }
  return writer.sayable();
}

// A broken sequence or a byte that begins none is left out, and the text goes on after it; a
// character above U+FFFF comes as U+25A1, which has no byte and no name either.
std::wstring decodeUtf8(std::string_view utf8)
{
  std::wstring wide;
  size_t pos = 0;
  while (pos < utf8.size()) {
    const Utf8Step step = utf8_decode_step(utf8, pos);
    if (step.kind == eUtf8Char) wide += step.unit;
    pos = step.kind == eUtf8Char || step.kind == eUtf8Broken ? step.next : pos + 1;
  }
  return wide;
}

}  // namespace

bool speakable_cp1251(std::wstring_view text, std::string& cp1251)
{
  if (convertSpeakable(text, cp1251)) return true;
  cp1251.clear();
  return false;
}

std::string speakable_name_cp1251(std::string_view utf8)
{
  std::string cp1251;
  speakable_cp1251(decodeUtf8(utf8), cp1251);
  return cp1251;
}

std::string speakable_text_cp1251(std::string_view utf8)
{
  std::string cp1251;
  convertSpeakable(decodeUtf8(utf8), cp1251);
  return cp1251;
}
