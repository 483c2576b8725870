/*
 * Owns a parsed HTML document and the XPath context that queries it. select() and first() share
 * that one context, and each sets its starting node before evaluating, so neither inherits a
 * position from the other. The nodes they return belong to the document and must not be used after
 * the page object is gone, whereas nodeContent() and nodeAttribute() return copies.
 */
#include "online/music/html_scrape.h"

#include <climits>

cHtmlPage::cHtmlPage(const std::string& html)
{
  // libxml2 takes the length as an int. A longer page is not parsed, which leaves both pointers
  // null and valid() false.
  if (html.size() > INT_MAX) return;
  m_document = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "utf-8",
                              HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
  if (m_document) m_context = xmlXPathNewContext(m_document);
}

cHtmlPage::~cHtmlPage()
{
  // The context refers to the document, so it goes first.
  if (m_context) xmlXPathFreeContext(m_context);
  if (m_document) xmlFreeDoc(m_document);
}

std::vector<xmlNode*> cHtmlPage::select(const char* expression)
{
  std::vector<xmlNode*> nodes;
  if (!valid()) return nodes;
  m_context->node = nullptr;
  xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression), m_context);
  if (!result) return nodes;
  if (result->nodesetval) {
    for (int i = 0; i < result->nodesetval->nodeNr; ++i) nodes.push_back(result->nodesetval->nodeTab[i]);
  }
  // Frees the result and its node list, not the nodes, which stay with the document.
  xmlXPathFreeObject(result);
  return nodes;
}

xmlNode* cHtmlPage::first(const char* expression, xmlNode* context)
{
  if (!valid() || !context) return nullptr;
  // Lets a relative expression such as "./h2" start at this node.
  m_context->node = context;
  xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression), m_context);
  m_context->node = nullptr;
  if (!result) return nullptr;
  xmlNode* found = nullptr;
  if (result->nodesetval && result->nodesetval->nodeNr > 0) found = result->nodesetval->nodeTab[0];
  xmlXPathFreeObject(result);
  return found;
}

std::string nodeContent(const xmlNode* node)
{
  if (!node) return std::string();
  xmlChar* content = xmlNodeGetContent(node);
  if (!content) return std::string();
  std::string text(reinterpret_cast<const char*>(content));
  xmlFree(content);
  return text;
}

std::string nodeAttribute(const xmlNode* node, const char* name)
{
  // A selected node may be text or an attribute; only elements carry attributes to read.
  if (!node || node->type != XML_ELEMENT_NODE) return std::string();
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (!value) return std::string();
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}
