#include "txtextract/html/html_stripper.h"

#include "txtextract/html/unicode_cp1251.h"

#include <string_view>

namespace {

constexpr size_t kMaxTag = 255;
// "&thetasym;" is the longest entity worth decoding; a longer run is text with a bare "&".
constexpr size_t kMaxEntity = 10;

bool isBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void put(unsigned char c, std::string& out)
{
  if (c != 0) out.push_back(static_cast<char>(c));
}

void lowerAscii(std::string& text)
{
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The element's name: what follows "<" or "</" up to a blank, "/" or ">".
std::string_view tagName(std::string_view tag)
{
  size_t start = tag.size() > 1 && tag[1] == '/' ? 2 : 1;
  size_t end = start;
  while (end < tag.size() && !isBlank(static_cast<unsigned char>(tag[end])) && tag[end] != '/' && tag[end] != '>') ++end;
  return tag.substr(start, end - start);
}

// Elements whose content is not text: scripts, styles and Word's field codes and deleted runs.
// By name, so that ODT's "<style:style>" does not start skipping.
bool isSkippedElement(std::string_view name)
{
  return name == "script" || name == "noscript" || name == "style" || name == "w:instrtext" || name == "w:deltext";
}

}  // namespace

void cHtmlStripper::feed(const char* bytes, size_t size, std::string& out)
{
  for (size_t i = 0; i < size; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (m_inTag)
      onByteInTag(c, out);
    else
      onByteOutside(c, out);
  }
}

void cHtmlStripper::finish(std::string& out)
{
  if (m_inTag && m_tag.size() == 1) {
    m_inTag = false;
    textByte('<', out);
  }
  if (m_inEntity) writeEntityAsText(out);
}

void cHtmlStripper::onByteInTag(unsigned char c, std::string& out)
{
  // "a < b", "x <= y", "<5": a "<" that no tag name can follow is text.
  if (m_tag.size() == 1 && (isBlank(c) || (c >= '0' && c <= '9') || c == '=')) {
    m_inTag = false;
    textByte('<', out);
    onByteOutside(c, out);
    return;
  }
  if (c == '<') {
    m_tag.assign(1, '<');
    return;
  }
  if (c == '>') {
    m_inTag = false;
    onTagClosed(out);
    return;
  }
  if (m_tag.size() < kMaxTag) m_tag.push_back(static_cast<char>(c));
}

void cHtmlStripper::onByteOutside(unsigned char c, std::string& out)
{
  if (c == '<') {
    if (m_inEntity) writeEntityAsText(out);
    m_tag.assign(1, '<');
    m_inTag = true;
    return;
  }
  if (c == '>' || !m_inBody || m_skip) return;
  if (m_inEntity) {
    if (c == ';') {
      m_entity.push_back(';');
      onEntityClosed(out);
      return;
    }
    if (!isBlank(c) && c != '&' && m_entity.size() + 1 < kMaxEntity) {
      m_entity.push_back(static_cast<char>(c));
      return;
    }
    // "Tom & Jerry": no entity can hold this byte, so the "&" and what followed are text.
    writeEntityAsText(out);
  }
  if (c == '&') {
    m_entity.assign(1, '&');
    m_inEntity = true;
    m_expected = 0;
    return;
  }
  textByte(c, out);
}

void cHtmlStripper::onTagClosed(std::string& out)
{
  m_expected = 0;
  std::string tag = m_tag;
  tag.push_back('>');
  lowerAscii(tag);
  if (contains(tag, "<?xml ")) {
    // An XML declaration without an encoding declares UTF-8.
    if (contains(tag, "utf-8") || !contains(tag, "encoding"))
      m_encoding = eUtf8;
    else if (contains(tag, "windows-1251"))
      m_encoding = eCp1251;
  }
  if (!m_inBody && contains(tag, "<meta ")) {
    if (contains(tag, "utf-8"))
      m_encoding = eUtf8;
    else if (contains(tag, "windows-1251"))
      m_encoding = eCp1251;
  }

  const std::string_view name = tagName(tag);
  const bool closing = tag.size() > 1 && tag[1] == '/';
  if (contains(tag, "<body") || contains(tag, "<w:body") || contains(tag, "<office:body")) {
    m_inBody = true;
  } else if (tag == "</body>" || tag == "</w:body>" || tag == "</office:body>") {
    m_inBody = false;
  } else if (tag == "</w:p>" || tag == "</text:p>" || tag == "</text:h>") {
    // A Word paragraph ends at "</w:p>": the runs inside it ("</w:t>") are parts of one line.
    put('\n', out);
  } else if (isSkippedElement(name)) {
    if (closing)
      m_skip = false;
    else if (tag.size() < 3 || tag[tag.size() - 2] != '/')
      m_skip = true;
  } else if (contains(tag, "</div>") || contains(tag, "</li>") || contains(tag, "</tr>")) {
    put('\n', out);
  } else if (contains(tag, "</a>") || contains(tag, "</span>") || contains(tag, "</i>") || contains(tag, "</td>")) {
    put(' ', out);
  } else if (!closing && (name == "br" || name == "w:br" || name == "w:cr" || name == "text:line-break")) {
    put('\n', out);
  } else if (!closing && (name == "w:tab" || name == "text:tab" || name == "text:s")) {
    put(' ', out);
  }
}

void cHtmlStripper::onEntityClosed(std::string& out)
{
  m_inEntity = false;
  std::string entity = m_entity;
  lowerAscii(entity);
  if (entity.size() > 1 && entity[1] == '#') {
    // Decimal only, one to four digits: a hexadecimal form reads as no digits.
    const size_t inner = entity.size() - 3;
    if (inner < 1 || inner > 4) return;
    unsigned value = 0;
    for (size_t i = 2; i < entity.size() && entity[i] >= '0' && entity[i] <= '9'; ++i)
      value = value * 10 + static_cast<unsigned>(entity[i] - '0');
    put(UnicodeToCp1251(static_cast<uint16_t>(value)), out);
    return;
  }
  if (entity == "&nbsp;")
    put(' ', out);
  else if (entity == "&amp;")
    put('&', out);
  else if (entity == "&gt;")
    put('>', out);
  else if (entity == "&lt;")
    put('<', out);
  else if (entity == "&quot;")
    put('"', out);
}

void cHtmlStripper::writeEntityAsText(std::string& out)
{
  m_inEntity = false;
  for (const char c : m_entity) textByte(static_cast<unsigned char>(c), out);
}

void cHtmlStripper::textByte(unsigned char c, std::string& out)
{
  if (!m_inBody || m_skip) return;
  if (m_encoding == eUtf8)
    decodeUtf8(c, out);
  else
    put(c, out);
}

void cHtmlStripper::decodeUtf8(unsigned char c, std::string& out)
{
  if (m_expected > 0) {
    if ((c & 0xC0) == 0x80) {
      m_code = m_code * 64 + (c & 0x3F);
      if (--m_expected == 0 && m_code <= 0xFFFF) put(UnicodeToCp1251(static_cast<uint16_t>(m_code)), out);
      return;
    }
    // A sequence cut short: the byte begins something new.
    m_expected = 0;
  }
  if (c < 0x80) {
    put(c, out);
  } else if ((c & 0xE0) == 0xC0) {
    m_code = c & 0x1F;
    m_expected = 1;
  } else if ((c & 0xF0) == 0xE0) {
    m_code = c & 0x0F;
    m_expected = 2;
  } else if ((c & 0xF8) == 0xF0) {
    m_code = c & 0x07;
    m_expected = 3;
  }
  // A stray continuation byte or 0xF8..0xFF is not a character.
}
