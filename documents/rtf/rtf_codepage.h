// The code pages of an RTF document as the RTF converter needs them: the page a font's
// \fcharset names, the iconv name of a Windows code page number (numbers iconv knows by another
// name mapped, a page iconv cannot open replaced by the default 1251), and the text of a
// paragraph collected from bytes in changing code pages and from Unicode characters.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class IconvConverter;

// The Windows code page of the text in a font of the \fcharset `charset` in a document of the
// page `documentPage` (its \ansicpg, 0 when it names none). The charsets that name no page of
// their own (1 default, 2 symbol, and those no page belongs to) give the document's page; 0
// (Western) gives it too where it is a Western page itself, as in a Mac document, else 1252.
int rtf_charset_code_page(long charset, int documentPage);

// The iconv name of the Windows code page `number` (0 gives the default 1251's); a page iconv
// cannot convert from gives the default's.
std::string rtf_code_page_iconv_name(int number);

// One paragraph's text: bytes each in the code page of the font they were written in, and
// Unicode characters, collected in order and given out as UTF-8. A run of bytes in one page is
// converted as a whole, so that the two bytes of a double-byte character stay together.
class cRtfText {
public:
  cRtfText();
  ~cRtfText();
  cRtfText(const cRtfText&) = delete;
  cRtfText& operator=(const cRtfText&) = delete;

  // A byte of the page `codePage` (a Windows number, 0 the default); a zero byte is dropped.
  // Bytes below 0x80 are the same in every page RTF names and keep the run going.
  void addByte(unsigned char byte, int codePage);
  // A Unicode character; one the reader cannot say alone (a private-use character of a symbol
  // font, an unpaired surrogate half) becomes a blank.
  void addCodePoint(uint32_t codePoint);

  bool empty() const { return m_utf8.empty() && m_bytes.empty(); }
  // Hands the collected text over as UTF-8 and starts empty again. Bytes a page does not
  // define are read over.
  void take(std::string& utf8);
  void clear();

private:
  void flushBytes();
  IconvConverter* decoder(int codePage);

  std::string m_utf8;   // the text converted so far
  std::string m_bytes;  // the run of bytes not yet converted
  int m_bytesPage = 0;  // their page
  uint32_t m_highSurrogate = 0;
  std::map<int, std::unique_ptr<IconvConverter>> m_decoders;  // by page number
};
