#include "documents/txt/txt_line_decode.h"

#include "app/text/IconvConverter.h"
#include "platform/encdetect/encoding_detect.h"
#include "app/text/codepage_tables.h"
#include "app/text/cu_convert.h"
#include "documents/front/doc_types.h"
#include "documents/sentencedb/cSentenceDb.h"

#include <array>
#include <stdexcept>

namespace {

constexpr wchar_t kBlank = L' ';
constexpr wchar_t kReplacement = 0xFFFD;
constexpr wchar_t kEuroSign = 0x20AC;

// The upper halves (0x80..0xFF) of the code pages, one UTF-16 unit per byte.
using HalfTable = std::array<wchar_t, 128>;

HalfTable iconvHalf(const char* encoding)
{
  HalfTable table{};
  IconvConverter converter("UTF-16LE", encoding, false, 16);
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
    std::string unit;
    try {
      converter.convert(std::string(1, static_cast<char>(byte)), unit);
    } catch (const std::runtime_error&) {
      unit.clear();
    }
    table[byte - 0x80] = unit.size() == 2 ? static_cast<wchar_t>(static_cast<unsigned char>(unit[0]) |
                                                                 static_cast<unsigned char>(unit[1]) << 8)
                                          : kReplacement;
  }
  return table;
}

HalfTable ownHalf(wchar_t (*byteToWide)(unsigned char))
{
  HalfTable table{};
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) table[byte - 0x80] = byteToWide(static_cast<unsigned char>(byte));
  return table;
}

// Built once; the C library's iconv has no table with the euro sign at 0xFF of Mac OS
// Cyrillic (it keeps the older currency sign there), so that one byte is set here.
struct CodePageTables {
  HalfTable koi8r = iconvHalf("KOI8-R");
  HalfTable macCyrillic = [] {
    HalfTable table = iconvHalf("MAC-CYRILLIC");
    table[0xFF - 0x80] = kEuroSign;
    return table;
  }();
  HalfTable iso5 = iconvHalf("ISO-8859-5");
  HalfTable cp866 = [] {
    HalfTable table = ownHalf(cp866_byte_to_wide);
    table[0xFF - 0x80] = kBlank;
    return table;
  }();
  HalfTable cp1251 = [] {
    HalfTable table = ownHalf(cp1251_byte_to_wide);
    table[0x98 - 0x80] = kBlank;
    return table;
  }();
};

const CodePageTables& codePageTables()
{
  static const CodePageTables tables;
  return tables;
}

// The table of `encoding` in a set of tables of both kinds; Windows-1251 for every other value.
template <typename Tables>
const auto& tableOf(const Tables& tables, int32_t encoding)
{
  switch (encoding) {
    case eKoi8r: return tables.koi8r;
    case eMacOsRus: return tables.macCyrillic;
    case eIso5: return tables.iso5;
    case eCp866: return tables.cp866;
    default: return tables.cp1251;
  }
}

// The upper halves as UTF-8, each character one to three bytes.
struct Utf8Char {
  char bytes[3] = {};
  uint8_t length = 0;
};
using Utf8HalfTable = std::array<Utf8Char, 128>;

Utf8HalfTable utf8Half(const HalfTable& half)
{
  Utf8HalfTable table{};
  for (size_t i = 0; i < half.size(); ++i) {
    std::string utf8;
    append_utf8(utf8, static_cast<uint32_t>(half[i]));
    table[i].length = static_cast<uint8_t>(utf8.copy(table[i].bytes, sizeof table[i].bytes));
  }
  return table;
}

const Utf8HalfTable& utf8HalfTableOf(int32_t encoding)
{
  static const struct {
    Utf8HalfTable koi8r = utf8Half(codePageTables().koi8r);
    Utf8HalfTable macCyrillic = utf8Half(codePageTables().macCyrillic);
    Utf8HalfTable iso5 = utf8Half(codePageTables().iso5);
    Utf8HalfTable cp866 = utf8Half(codePageTables().cp866);
    Utf8HalfTable cp1251 = utf8Half(codePageTables().cp1251);
  } tables;
  return tableOf(tables, encoding);
}

}  // namespace

void txt_decode_single_byte(int32_t encoding, std::string_view bytes, std::wstring& out)
{
  const HalfTable& table = tableOf(codePageTables(), encoding);
  out.reserve(out.size() + bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    out += byte < 0x80 ? wchar_t{byte} : table[byte - 0x80];
  }
}

void txt_decode_single_byte_utf8(int32_t encoding, std::string_view bytes, std::string& out)
{
  const Utf8HalfTable& table = utf8HalfTableOf(encoding);
  const size_t start = out.size();
  out.resize(start + 3 * bytes.size());  // room for the longest form of every byte
  char* to = out.data() + start;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      *to++ = c;
    } else {
      const Utf8Char& utf8 = table[byte - 0x80];
      for (uint8_t i = 0; i < utf8.length; ++i) *to++ = utf8.bytes[i];
    }
  }
  out.resize(static_cast<size_t>(to - out.data()));
}

void txt_decode_utf8(std::string_view bytes, std::wstring& out)
{
  // Damaged bytes are cleaned first, as the sentence database cleans what it stores, so that
  // one stray byte costs one character instead of the rest of the line.
  int32_t units = 0;
  out += cu_utf8_to_unicode(cSentenceDb::sanitizeUtf8(bytes, units));
}
