/*
 * Cuts a stream of bytes into tags and answers questions about one tag at a time. The reader
 * gathers the characters from "<" to ">" in m_tag, drops the text between tags and hands each
 * finished tag to the callback. Because that state lives in the object, a tag may begin in one
 * block and end in the next, so blocks must be fed in order. The free functions keep no state; the
 * callback can use them on the tag it receives.
 */
#include "txtextract/zip/xml_tag.h"

#include <cstdint>

namespace {

// Tags of real packages stay far below this; a longer one is cut and its attributes may go.
constexpr size_t kMaxXmlTag = 4096;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// "=" ends a name too, so id="a" yields the name id even with no blank before the sign.
bool isNameEnd(char c) { return isBlank(c) || c == '/' || c == '>' || c == '='; }

void appendUtf8(uint32_t code, std::string& out)
{
  // Zero and codes beyond Unicode's last one add nothing to the output.
  if (code == 0 || code > 0x10FFFF) return;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The five predefined entities and character references; anything else stays as written.
std::string decodeEntities(std::string_view raw)
{
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    const size_t end = raw[i] == '&' ? raw.find(';', i) : std::string_view::npos;
    // A ";" more than ten characters on belongs to other text, so the "&" is kept as a plain
    // character. The longest hexadecimal reference without leading zeros, "&#x10FFFF;", has a
    // distance of 9 and passes.
    if (end == std::string_view::npos || end - i > 10) {
      out += raw[i];
      continue;
    }
    const std::string_view entity = raw.substr(i + 1, end - i - 1);
    uint32_t code = 0;
    if (entity == "amp") code = '&';
    else if (entity == "lt") code = '<';
    else if (entity == "gt") code = '>';
    else if (entity == "quot") code = '"';
    else if (entity == "apos") code = '\'';
    else if (entity.size() > 1 && entity[0] == '#') {
      const bool hex = entity[1] == 'x' || entity[1] == 'X';
      // Stopping once the code passes 0x10FFFF keeps the multiplication below from overflowing 32
      // bits. "&#x41;" gives 4, then 4 * 16 + 1 = 65, the letter A.
      for (size_t d = hex ? 2 : 1; d < entity.size() && code <= 0x10FFFF; ++d) {
        const char c = entity[d];
        const int digit = c >= '0' && c <= '9' ? c - '0'
                          : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                        : -1;
        if (digit < 0) {
          code = 0;
          break;
        }
        code = code * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
      }
    }
    // Zero marks an unknown or malformed entity: only the "&" is copied here, and the loop then
    // copies the rest as ordinary text.
    if (code == 0) {
      out += raw[i];
      continue;
    }
    appendUtf8(code, out);
    // Moves to the ";", which the loop's own increment then steps over.
    i = end;
  }
  return out;
}

}  // namespace

bool cXmlTagReader::feed(const char* bytes, size_t size)
{
  for (size_t i = 0; i < size && !m_stopped; ++i) {
    const char c = bytes[i];
    if (c == '<') {
      // A new "<" discards an unfinished tag.
      m_tag.assign(1, '<');
      m_inTag = true;
    } else if (m_inTag && c == '>') {
      m_tag += '>';
      m_inTag = false;
      // The callback sees a view of m_tag, which the next "<" overwrites, so it must copy whatever
      // it wants to keep.
      m_stopped = !m_onTag(m_tag);
    } else if (m_inTag && m_tag.size() < kMaxXmlTag) {
      m_tag += c;
    }
  }
  return !m_stopped;
}

std::string_view xml_tag_local_name(std::string_view tag)
{
  // Skips "<" or "</": "</opf:spine>" is read from index 2 as "opf:spine" and returned as "spine".
  size_t start = xml_tag_is_closing(tag) ? 2 : 1;
  if (start >= tag.size() || tag[start] == '?' || tag[start] == '!') return {};
  size_t end = start;
  while (end < tag.size() && !isNameEnd(tag[end])) ++end;
  const std::string_view name = tag.substr(start, end - start);
  const size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool xml_tag_is_closing(std::string_view tag) { return tag.size() > 1 && tag[0] == '<' && tag[1] == '/'; }

bool xml_tag_attribute(std::string_view tag, std::string_view name, std::string& value)
{
  size_t i = 1;
  while (i < tag.size() && !isNameEnd(tag[i])) ++i;  // the element's name
  while (i < tag.size()) {
    while (i < tag.size() && (isBlank(tag[i]) || tag[i] == '/')) ++i;
    const size_t nameStart = i;
    while (i < tag.size() && !isNameEnd(tag[i])) ++i;
    const std::string_view attribute = tag.substr(nameStart, i - nameStart);
    while (i < tag.size() && isBlank(tag[i])) ++i;
    if (attribute.empty() || i >= tag.size() || tag[i] != '=') {
      // Without this step an empty name would leave i in place and the loop would never end.
      if (attribute.empty() && i < tag.size()) ++i;  // a stray character such as ">"
      continue;
    }
    ++i;
    while (i < tag.size() && isBlank(tag[i])) ++i;
    // An unquoted value ends the whole search, and `value` keeps what it held before.
    if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) return false;
    const char quote = tag[i];
    // Only the same quote closes the value, so the other kind may stand inside it. A tag cut
    // within a value has no closing quote and gives false.
    const size_t end = tag.find(quote, i + 1);
    if (end == std::string_view::npos) return false;
    if (attribute == name) {
      value = decodeEntities(tag.substr(i + 1, end - i - 1));
      return true;
    }
    i = end + 1;
  }
  return false;
}
