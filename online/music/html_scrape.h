// The HTML side of the scraped music sites: a page parsed the way their markup needs (libxml2's
// forgiving HTML parser, UTF-8, no network) and the few XPath reads the scrapers make. The
// expressions are the program's own; page text never becomes part of one.
#pragma once

#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>

#include <string>
#include <vector>

class cHtmlPage {
public:
  explicit cHtmlPage(const std::string& html);
  ~cHtmlPage();
  cHtmlPage(const cHtmlPage&) = delete;
  cHtmlPage& operator=(const cHtmlPage&) = delete;

  // False when the parser made no document.
  bool valid() const { return m_document != nullptr && m_context != nullptr; }
  // The nodes the expression selects from the document root, in document order.
  std::vector<xmlNode*> select(const char* expression);
  // The first node the expression selects with `context` as its context node; null when none.
  xmlNode* first(const char* expression, xmlNode* context);

private:
  htmlDocPtr m_document = nullptr;
  xmlXPathContextPtr m_context = nullptr;
};

// The node's content (all text inside it); empty for a null node.
std::string nodeContent(const xmlNode* node);
// The attribute's value; empty when the node is null or has no such attribute.
std::string nodeAttribute(const xmlNode* node, const char* name);
