// The code page an RTF document names with \ansicpg, as the RTF converter needs it: its iconv
// name (Windows numbers that iconv does not know as "cpN" mapped to iconv's own names, a page
// that iconv cannot open at all replaced by the default 1251) and the byte that stands for a
// \uN character in it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

class cRtfCodePage {
public:
  // The default page, 1251.
  cRtfCodePage();

  // Switches to the Windows code page `number` (0 is the default); false when iconv cannot
  // convert from it, and the default page is taken instead.
  bool select(int number);

  // The iconv name of the page selected.
  const std::string& iconvName() const { return m_iconvName; }
  bool isUtf8() const { return m_utf8; }

  // Appends the page's form of a code point below 0x10000: its byte, its UTF-8 bytes in the
  // UTF-8 page, or a blank when the page has no byte for it.
  void append(uint32_t codePoint, std::string& bytes) const;

private:
  bool load(const std::string& iconvName);

  std::string m_iconvName;
  bool m_utf8 = false;
  // The code point of each byte from 0x80 on; 0 where the page defines none.
  std::array<uint16_t, 128> m_upper{};
};
