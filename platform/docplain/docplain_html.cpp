// HTML: the page is read whole with libxml2's forgiving HTML parser in the character set its
// byte-order mark or meta element names (else UTF-8 when it decodes as such, else the
// device's Windows-1251); every block element's text becomes one run, script and style are
// dropped.
#include "platform/docplain/docplain_internal.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace docplain {
namespace {

constexpr long kMaxPageSize = 64L << 20;
constexpr size_t kMetaScan = 16 << 10;
constexpr int kHtmlOptions = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING;

bool nameIn(const char* name, std::initializer_list<const char*> names)
{
  for (const char* candidate : names)
    if (std::strcmp(name, candidate) == 0) return true;
  return false;
}

bool isDropped(const char* name)
{
  return nameIn(name, {"script", "style", "head", "noscript", "template", "svg", "select", "textarea", "title",
                       "iframe", "object"});
}

bool isBlock(const char* name)
{
  return nameIn(name, {"address", "article", "aside", "blockquote", "body", "caption", "center", "dd", "details",
                       "dialog", "dir", "div", "dl", "dt", "fieldset", "figcaption", "figure", "footer", "form",
                       "frameset", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hgroup", "hr", "html", "legend",
                       "li", "main", "menu", "nav", "ol", "p", "pre", "section", "summary", "table", "tbody",
                       "thead", "tfoot", "td", "th", "tr", "ul"});
}

bool validUtf8(std::string_view bytes)
{
  size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    size_t extra = 0;
    if (c < 0x80) extra = 0;
    else if (c >= 0xC2 && c <= 0xDF) extra = 1;
    else if (c >= 0xE0 && c <= 0xEF) extra = 2;
    else if (c >= 0xF0 && c <= 0xF4) extra = 3;
    else return false;
    if (extra > 0 && i + extra >= bytes.size()) return false;
    for (size_t k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

// The charset a meta element declares in the page's head, lower case; empty when none.
std::string metaCharset(std::string_view bytes)
{
  std::string head(bytes.substr(0, kMetaScan));
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (size_t at = head.find("<meta"); at != std::string::npos; at = head.find("<meta", at + 5)) {
    const size_t end = head.find('>', at);
    const std::string_view tag = std::string_view(head).substr(at, end == std::string::npos ? std::string::npos : end - at);
    size_t pos = tag.find("charset");
    if (pos == std::string_view::npos) continue;
    pos += 7;
    while (pos < tag.size() && (tag[pos] == ' ' || tag[pos] == '\t')) ++pos;
    if (pos >= tag.size() || tag[pos] != '=') continue;
    ++pos;
    while (pos < tag.size() && (tag[pos] == ' ' || tag[pos] == '\t' || tag[pos] == '"' || tag[pos] == '\'')) ++pos;
    std::string name;
    while (pos < tag.size() && (std::isalnum(static_cast<unsigned char>(tag[pos])) || std::strchr("-_.:", tag[pos])))
      name.push_back(tag[pos++]);
    if (!name.empty()) return name;
  }
  return {};
}

// The character set to read the page in; a byte-order mark is taken off the bytes.
std::string pageCharset(std::string& bytes)
{
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    bytes.erase(0, 3);
    return "UTF-8";
  }
  if (bytes.compare(0, 2, "\xFF\xFE") == 0) {
    bytes.erase(0, 2);
    return "UTF-16LE";
  }
  if (bytes.compare(0, 2, "\xFE\xFF") == 0) {
    bytes.erase(0, 2);
    return "UTF-16BE";
  }
  std::string declared = metaCharset(bytes);
  // A page that reached us as bytes cannot be UTF-16 without a mark, whatever it says.
  if (declared.rfind("utf-16", 0) == 0 || declared.rfind("utf-32", 0) == 0 || declared == "unicode") declared.clear();
  if (declared == "x-cp1251" || declared == "cp-1251") declared = "windows-1251";
  if (!declared.empty()) return declared;
  return validUtf8(bytes) ? "UTF-8" : "windows-1251";
}

class cHtmlWalker {
public:
  explicit cHtmlWalker(cRunSink& sink) : m_sink(sink) {}

  // False when the caller asked to stop.
  bool walk(xmlNode* root)
  {
    xmlNode* node = root;
    while (node) {
      const bool descend = enter(node);
      if (m_sink.stopped()) return false;
      if (descend && node->children) {
        node = node->children;
        continue;
      }
      while (node) {
        leave(node);
        if (m_sink.stopped()) return false;
        if (node == root) return flush();
        if (node->next) {
          node = node->next;
          break;
        }
        node = node->parent;
      }
    }
    return flush();
  }

private:
  static const char* nameOf(const xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

  bool enter(xmlNode* node)
  {
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
      if (node->content) appendCollapsed(m_text, reinterpret_cast<const char*>(node->content));
      return false;
    }
    if (node->type != XML_ELEMENT_NODE || !node->name) return false;
    const char* name = nameOf(node);
    if (isDropped(name)) return false;
    if (std::strcmp(name, "br") == 0) {
      appendCollapsed(m_text, " ");
      return false;
    }
    if (isBlock(name)) {
      flush();
      m_blocks.push_back(name);
    }
    return true;
  }

  void leave(xmlNode* node)
  {
    if (node->type != XML_ELEMENT_NODE || !node->name || isDropped(nameOf(node)) || !isBlock(nameOf(node))) return;
    if (!flush()) return;
    if (!m_blocks.empty()) m_blocks.pop_back();
  }

  bool flush()
  {
    if (m_sink.stopped()) return false;
    if (!hasVisibleText(m_text)) {
      m_text.clear();
      return true;
    }
    if (m_sink.cancelled(-1)) return false;
    const std::string tag = m_blocks.empty() ? std::string() : m_blocks.back();
    // Collapsing left at most one blank at each end.
    if (m_text.front() == ' ') m_text.erase(0, 1);
    if (m_text.back() == ' ') m_text.pop_back();
    const bool goOn = m_sink.tagged(tag.c_str(), m_text);
    m_text.clear();
    return goOn;
  }

  cRunSink& m_sink;
  std::string m_text;
  std::vector<std::string> m_blocks;
};

}  // namespace

int parseHtml(const std::string& hostPath, cRunSink& sink)
{
  std::FILE* file = std::fopen(hostPath.c_str(), "rb");
  if (!file) return eDocplainCannotOpen;
  std::string bytes;
  char buffer[65536];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    bytes.append(buffer, got);
    if (bytes.size() > static_cast<size_t>(kMaxPageSize)) break;
  }
  const bool readError = std::ferror(file) != 0;
  std::fclose(file);
  if (readError) return eDocplainCannotOpen;
  if (bytes.size() > static_cast<size_t>(kMaxPageSize)) return eDocplainDamaged;
  if (sink.cancelled(0)) return eDocplainStopped;

  const std::string charset = pageCharset(bytes);
  xmlInitParser();
  std::unique_ptr<xmlDoc, cXmlDocFree> doc(
      htmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "page.html", charset.c_str(), kHtmlOptions));
  // A charset that iconv does not know: read as the device's own code page would.
  if (!doc)
    doc.reset(htmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "page.html",
                             validUtf8(bytes) ? "UTF-8" : "windows-1251", kHtmlOptions));
  if (!doc) return bytes.empty() ? eDocplainOk : eDocplainDamaged;
  xmlNode* root = xmlDocGetRootElement(doc.get());
  if (!root) return eDocplainOk;
  cHtmlWalker walker(sink);
  return walker.walk(root) ? eDocplainOk : eDocplainStopped;
}

}  // namespace docplain
