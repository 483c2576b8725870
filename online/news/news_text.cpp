#include "online/news/news_text.h"

#include <libxml/HTMLparser.h>

#include <vector>

namespace {

// What a kept Windows-1251 byte becomes: itself, '_' or 0 (dropped).
unsigned char safeNameByte(unsigned char c)
{
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return c;
  if (c >= 0xC0 || c == 0xA8 || c == 0xB8) return c;  // А..я, Ё, ё
  switch (c) {
    case ' ': case '!': case '.': case ',': case '+': case '-': case '=': case '@': case '&':
    case '%': case '$': case '(': case ')': case '{': case '}': case '[': case ']': case ';':
    case '_': case '~':
      return c;
    case '/': case ':': case '?': case '|': case '*': case '"': case '\\': case '\t': case '\n':
    case 0xA0: case 0xAB:
      return '_';
    default:
      return 0;
  }
}

// Appends the text of `top` as collectNodeText gives it. Walks the tree without recursion, as
// a page may nest as deep as the parser lets it.
void appendNodeText(const xmlNode* top, std::string& out)
{
  if (top == nullptr) return;
  constexpr size_t kNoBlank = std::string::npos;
  // For each node entered below `top`: where its leading blank went, to take it back when the
  // node gave no text.
  std::vector<size_t> blanks;
  const xmlNode* node = top;
  for (;;) {
    if (node->type == XML_TEXT_NODE) {
      if (node->content != nullptr) out += reinterpret_cast<const char*>(node->content);
    } else if (node->type == XML_ELEMENT_NODE && node->children != nullptr) {
      node = node->children;
      blanks.push_back(kNoBlank);
      continue;
    }
    for (;;) {
      if (node == top) return;
      const size_t blank = blanks.back();
      blanks.pop_back();
      if (blank != kNoBlank && out.size() == blank + 1) out.resize(blank);
      if (node->next != nullptr) {
        node = node->next;
        blanks.push_back(out.size());
        out += ' ';
        break;
      }
      node = node->parent;
    }
  }
}

}  // namespace

std::string makeSafeFileName(const std::string& title1251)
{
  std::string name;
  size_t utf8Size = 0;
  for (const char ch : title1251) {
    const unsigned char kept = safeNameByte(static_cast<unsigned char>(ch));
    if (kept == 0) continue;
    // Only ASCII and Cyrillic letters are kept; the letters take two bytes in UTF-8.
    const size_t width = kept < 0x80 ? 1 : 2;
    if (utf8Size + width > kSafeFileNameMaxUtf8) break;
    utf8Size += width;
    name += static_cast<char>(kept);
  }
  return name;
}

std::string collectNodeText(const xmlNode* node)
{
  std::string text;
  appendNodeText(node, text);
  return text;
}

std::string replaceLineBreaks(std::string text)
{
  for (char& ch : text) {
    if (ch == '\n' || ch == '\r') ch = ' ';
  }
  return text;
}

std::string htmlToText(const std::string& html)
{
  // The parser's global state is left alone: other threads may be parsing at the same time.
  htmlDocPtr document = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "utf-8",
                                       HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                           HTML_PARSE_NONET);
  if (document == nullptr) return std::string();
  std::string text = replaceLineBreaks(collectNodeText(xmlDocGetRootElement(document)));
  xmlFreeDoc(document);
  return text;
}
