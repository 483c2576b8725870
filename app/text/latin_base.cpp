#include "app/text/latin_base.h"

#include "app/text/codepage_tables.h"

namespace {

// Base letters of U+00C0..U+00FF; the two signs of the block (multiplication and division)
// are no letters and stay unmapped.
const char* const kLatin1[64] = {
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",
    "D", "N", "O", "O", "O", "O", "O", nullptr, "O", "U", "U", "U", "U", "Y", "Th", "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    "d", "n", "o", "o", "o", "o", "o", nullptr, "o", "u", "u", "u", "u", "y", "th", "y",
};

// Base letters of U+0100..U+017F (Latin Extended-A).
const char* const kLatinExtendedA[128] = {
    "A", "a", "A", "a", "A", "a", "C", "c", "C", "c", "C", "c", "C", "c", "D", "d",
    "D", "d", "E", "e", "E", "e", "E", "e", "E", "e", "E", "e", "G", "g", "G", "g",
    "G", "g", "G", "g", "H", "h", "H", "h", "I", "i", "I", "i", "I", "i", "I", "i",
    "I", "i", "IJ", "ij", "J", "j", "K", "k", "k", "L", "l", "L", "l", "L", "l", "L",
    "l", "L", "l", "N", "n", "N", "n", "N", "n", "n", "N", "n", "O", "o", "O", "o",
    "O", "o", "OE", "oe", "R", "r", "R", "r", "R", "r", "S", "s", "S", "s", "S", "s",
    "S", "s", "T", "t", "T", "t", "T", "t", "U", "u", "U", "u", "U", "u", "U", "u",
    "U", "u", "U", "u", "W", "w", "Y", "y", "Y", "Z", "z", "Z", "z", "Z", "z", "s",
};

// Runs of letters outside those blocks that share one base letter, capital and small letters
// alternating from `first` (Latin Extended-B and the Vietnamese letters of Latin Extended
// Additional).
struct sAlternatingRun {
  uint32_t first;
  uint32_t last;
  const char* capital;
  const char* small;
};

const sAlternatingRun kRuns[] = {
    {0x01A0, 0x01A1, "O", "o"}, {0x01AF, 0x01B0, "U", "u"}, {0x01CD, 0x01CE, "A", "a"},
    {0x01CF, 0x01D0, "I", "i"}, {0x01D1, 0x01D2, "O", "o"}, {0x01D3, 0x01DC, "U", "u"},
    {0x01DE, 0x01E1, "A", "a"}, {0x01E6, 0x01E7, "G", "g"}, {0x01E8, 0x01E9, "K", "k"},
    {0x01EA, 0x01ED, "O", "o"}, {0x01F4, 0x01F5, "G", "g"}, {0x01F8, 0x01F9, "N", "n"},
    {0x01FA, 0x01FB, "A", "a"}, {0x01FC, 0x01FD, "AE", "ae"}, {0x01FE, 0x01FF, "O", "o"},
    {0x0218, 0x0219, "S", "s"}, {0x021A, 0x021B, "T", "t"}, {0x1EA0, 0x1EB7, "A", "a"},
    {0x1EB8, 0x1EC7, "E", "e"}, {0x1EC8, 0x1ECB, "I", "i"}, {0x1ECC, 0x1EE3, "O", "o"},
    {0x1EE4, 0x1EF1, "U", "u"}, {0x1EF2, 0x1EF9, "Y", "y"},
};

bool isContinuation(unsigned char byte)
{
  return (byte & 0xC0) == 0x80;
}

// The code point of a well-formed two- or three-byte sequence at `at`, and its length; 0
// length for anything else (ASCII, four-byte sequences, broken ones), which is kept as it is.
uint32_t decodeAt(std::string_view text, size_t at, size_t& length)
{
  length = 0;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  if (lead >= 0xC2 && lead <= 0xDF && at + 1 < text.size() && isContinuation(byte(1))) {
    length = 2;
    return (static_cast<uint32_t>(lead & 0x1F) << 6) | (byte(1) & 0x3F);
  }
  if (lead >= 0xE0 && lead <= 0xEF && at + 2 < text.size() && isContinuation(byte(1)) && isContinuation(byte(2))) {
    const uint32_t codePoint =
        (static_cast<uint32_t>(lead & 0x0F) << 12) | (static_cast<uint32_t>(byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    if (codePoint < 0x800) return 0;  // an overlong form is no letter
    length = 3;
    return codePoint;
  }
  return 0;
}

}  // namespace

const char* latin_base_letters(uint32_t codePoint)
{
  if (codePoint >= 0x00C0 && codePoint <= 0x00FF) return kLatin1[codePoint - 0x00C0];
  if (codePoint >= 0x0100 && codePoint <= 0x017F) return kLatinExtendedA[codePoint - 0x0100];
  for (const sAlternatingRun& run : kRuns) {
    if (codePoint >= run.first && codePoint <= run.last) return (codePoint - run.first) % 2 == 0 ? run.capital : run.small;
  }
  return nullptr;
}

std::string utf8_latin_to_base(std::string_view utf8)
{
  std::string out;
  out.reserve(utf8.size());
  size_t at = 0;
  while (at < utf8.size()) {
    size_t length = 0;
    const uint32_t codePoint = decodeAt(utf8, at, length);
    const char* base = length > 0 ? latin_base_letters(codePoint) : nullptr;
    unsigned char byte = 0;
    if (base != nullptr && !cp1251_byte_of(static_cast<wchar_t>(codePoint), byte)) {
      out += base;
      at += length;
      continue;
    }
    const size_t keep = length > 0 ? length : 1;
    out.append(utf8.substr(at, keep));
    at += keep;
  }
  return out;
}
