#include "documents/rtf/rtf_codepage.h"

#include "documents/front/doc_types.h"

#include <iostream>

namespace {

constexpr int kDefaultPage = 1251;

struct sNamedPage {
  int number;
  const char* iconvName;
};

// Pages that word processors write and iconv knows only by another name.
constexpr sNamedPage kNamedPages[] = {
    {10000, "MACINTOSH"},    {10007, "MAC-CYRILLIC"}, {10017, "MACUKRAINIAN"}, {10029, "MAC-CENTRALEUROPE"},
    {10079, "MAC-IS"},       {20127, "ASCII"},        {20866, "KOI8-R"},       {21866, "KOI8-U"},
    {28603, "ISO-8859-13"},  {28605, "ISO-8859-15"},  {65001, "UTF-8"},
};

// The iconv name of a Windows code page number (0 gives 1251's).
std::string iconvNameOf(int number)
{
  if (number == 0) number = kDefaultPage;
  for (const sNamedPage& page : kNamedPages)
    if (page.number == number) return page.iconvName;
  if (number >= 28591 && number <= 28599) return "ISO-8859-" + std::to_string(number - 28590);
  return "CP" + std::to_string(number);
}

}  // namespace

cRtfCodePage::cRtfCodePage() { select(0); }

bool cRtfCodePage::select(int number)
{
  if (load(iconvNameOf(number))) return true;
  std::cerr << "cRtfCodePage::select: no converter from code page " << number << ", read as "
            << kDefaultPage << std::endl;
  load(iconvNameOf(kDefaultPage));
  return false;
}

bool cRtfCodePage::load(const std::string& iconvName)
{
  int map[256];
  if (!byte_code_points(iconvName.c_str(), map)) return false;
  m_iconvName = iconvName;
  m_utf8 = iconvName == "UTF-8";
  // A byte of a multi-byte page, or one the page leaves undefined, stands for nothing alone.
  for (size_t i = 0; i < m_upper.size(); ++i) {
    const int unit = map[0x80 + i];
    m_upper[i] = unit > 0 && unit <= 0xFFFF && !m_utf8 ? static_cast<uint16_t>(unit) : 0;
  }
  return true;
}

void cRtfCodePage::append(uint32_t codePoint, std::string& bytes) const
{
  if (codePoint < 0x80) {
    bytes.push_back(static_cast<char>(codePoint));
    return;
  }
  if (m_utf8) {
    append_utf8(bytes, codePoint);
    return;
  }
  for (size_t i = 0; i < m_upper.size(); ++i) {
    if (m_upper[i] != codePoint) continue;
    bytes.push_back(static_cast<char>(0x80 + i));
    return;
  }
  bytes.push_back(' ');
}
