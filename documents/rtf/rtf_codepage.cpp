/*
 * Turns the code page numbers and font charsets of RTF into iconv converters, and builds a
 * paragraph's UTF-8 text from mixed bytes and Unicode values. Bytes wait in a run that shares one
 * page; a change of page, a Unicode character or take() sends the run through that page's
 * converter onto the end of the text, which keeps everything in reading order. A high surrogate is
 * held back until the next non-zero byte or character, or take(), settles it. Converters are made
 * on first use and kept by page number.
 */
#include "documents/rtf/rtf_codepage.h"

#include "app/text/IconvConverter.h"
#include "documents/front/doc_types.h"

#include <iconv.h>

#include <exception>
#include <iostream>

namespace {

constexpr int kDefaultPage = 1251;
constexpr size_t kDecodeBuffer = 4 * 1024;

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

struct sCharsetPage {
  long charset;
  int page;
};

// The charsets of the font table and the Windows code pages their text is written in.
constexpr sCharsetPage kCharsetPages[] = {
    {0, 1252},   {128, 932}, {129, 949}, {134, 936}, {136, 950}, {161, 1253}, {162, 1254},
    {163, 1258}, {177, 1255}, {178, 1256}, {186, 1257}, {204, 1251}, {222, 874}, {238, 1250},
};

// Pages whose text a Western font can show: a writer that declares one of them for the document
// writes its Western fonts' text in it.
constexpr int kWesternPages[] = {437, 850, 1252, 10000, 20127, 28591, 28605, 65001};

std::string nameOf(int number)
{
  if (number == 0) number = kDefaultPage;
  for (const sNamedPage& page : kNamedPages)
    if (page.number == number) return page.iconvName;
  // The numbers in this range follow the ISO parts: 28595 - 28590 = 5 gives ISO-8859-5. 28603 and
  // 28605 lie outside it, so they need their entries in the table.
  if (number >= 28591 && number <= 28599) return "ISO-8859-" + std::to_string(number - 28590);
  return "CP" + std::to_string(number);
}

bool iconvKnows(const std::string& name)
{
  const iconv_t converter = iconv_open("UTF-8", name.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(converter);
  return true;
}

// Private-use characters are a symbol font's own glyphs: nothing to say.
bool privateUse(uint32_t codePoint) { return codePoint >= 0xE000 && codePoint <= 0xF8FF; }

void appendUtf8(std::string& text, uint32_t codePoint)
{
  if (codePoint <= 0xFFFF) {
    append_utf8(text, codePoint);
    return;
  }
  text += static_cast<char>(0xF0 | (codePoint >> 18));
  text += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
  text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
  text += static_cast<char>(0x80 | (codePoint & 0x3F));
}

}  // namespace

int rtf_charset_code_page(long charset, int documentPage)
{
  // This has to come before the table, whose entry for 0 would give 1252 in a Mac document too.
  // Charset 0 with page 10000 stays 10000; with page 1251 it falls through to 1252.
  if (charset == 0) {
    for (const int western : kWesternPages)
      if (documentPage == western) return documentPage;
  }
  for (const sCharsetPage& entry : kCharsetPages)
    if (entry.charset == charset) return entry.page;
  return documentPage;
}

std::string rtf_code_page_iconv_name(int number)
{
  std::string name = nameOf(number);
  if (iconvKnows(name)) return name;
  std::cerr << "rtf_code_page_iconv_name: no converter from code page " << number << ", read as " << kDefaultPage
            << std::endl;
  return nameOf(kDefaultPage);
}

cRtfText::cRtfText() = default;

cRtfText::~cRtfText() = default;

void cRtfText::addByte(unsigned char byte, int codePage)
{
  if (byte == 0) return;
  if (m_highSurrogate != 0) {
    m_utf8 += ' ';
    m_highSurrogate = 0;
  }
  // The first byte sets the page of the run even when it is ASCII, so "a" in one page followed by
  // 0xCF in another makes two runs.
  if (m_bytes.empty()) {
    m_bytesPage = codePage;
  } else if (byte >= 0x80 && codePage != m_bytesPage) {
    flushBytes();
    m_bytesPage = codePage;
  }
  m_bytes.push_back(static_cast<char>(byte));
}

void cRtfText::addCodePoint(uint32_t codePoint)
{
  if (codePoint == 0) return;
  flushBytes();
  if (codePoint >= 0xDC00 && codePoint <= 0xDFFF && m_highSurrogate != 0) {
    // Each half carries ten bits: 0xD83D and 0xDE01 give 0x10000 + (0x3D << 10) + 0x201 = 0x1F601.
    appendUtf8(m_utf8, 0x10000 + ((m_highSurrogate - 0xD800) << 10) + (codePoint - 0xDC00));
    m_highSurrogate = 0;
    return;
  }
  if (m_highSurrogate != 0) {
    m_utf8 += ' ';
    m_highSurrogate = 0;
  }
  if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
    m_highSurrogate = codePoint;
    return;
  }
  if ((codePoint >= 0xDC00 && codePoint <= 0xDFFF) || privateUse(codePoint)) {
    m_utf8 += ' ';
    return;
  }
  appendUtf8(m_utf8, codePoint);
}

void cRtfText::take(std::string& utf8)
{
  flushBytes();
  if (m_highSurrogate != 0) m_utf8 += ' ';
  m_highSurrogate = 0;
  // The swap leaves the caller's old string in the member, so it must be cleared before the next
  // paragraph.
  utf8.swap(m_utf8);
  m_utf8.clear();
}

void cRtfText::clear()
{
  m_utf8.clear();
  m_bytes.clear();
  m_highSurrogate = 0;
}

void cRtfText::flushBytes()
{
  if (m_bytes.empty()) return;
  if (IconvConverter* converter = decoder(m_bytesPage)) {
    try {
      converter->convert(m_bytes, m_utf8);
    } catch (const std::exception& e) {
      std::cerr << "cRtfText: code page " << m_bytesPage << ": " << e.what() << std::endl;
    }
  }
  // The run is dropped after a failed conversion as well, or the same bytes would come up again at
  // the next flush.
  m_bytes.clear();
}

IconvConverter* cRtfText::decoder(int codePage)
{
  auto found = m_decoders.find(codePage);
  if (found != m_decoders.end()) return found->second.get();
  std::unique_ptr<IconvConverter> converter;
  const std::string name = rtf_code_page_iconv_name(codePage);
  try {
    converter = std::make_unique<IconvConverter>("UTF-8", name, true, kDecodeBuffer);
  } catch (const std::exception& e) {
    std::cerr << "cRtfText: no converter from " << name << ": " << e.what() << std::endl;
  }
  // A converter that could not be made is stored as null, so later runs in that page are dropped
  // without another attempt.
  return m_decoders.emplace(codePage, std::move(converter)).first->second.get();
}
