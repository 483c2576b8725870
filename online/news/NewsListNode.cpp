/*
 * Turns an OPML document into a menu level of feeds. createChildren has loadOpml fetch or read the
 * document, parseOutlines copies its top-level outlines into m_outlines, and each entry becomes a
 * child feed node. The entries outlast that step and stay readable until removeChildren or the
 * next load empties them. Both loading methods are static and fill the node they are given, so a
 * list can be loaded without making children.
 */
#include "online/news/NewsListNode.h"

#include "app/text/speakable_cp1251.h"
#include "app/win32any/io_path.h"
#include "internet/webhelpers/web_helpers.h"
#include "platform/xmlext/xml_document_start.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <cstdio>
#include <fstream>
#include <iterator>

const std::string kTagNewsListNode = "NewsListNode";

namespace {

// Entities stay references and nothing is fetched while parsing: OPML comes from outside.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

std::string attribute(xmlNode* node, const char* name)
{
  // libxml2 returns an allocated copy, which is freed below once the string holds the text.
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (value == nullptr) return std::string();
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

}  // namespace

NewsListNode::NewsListNode(const std::string& title, const std::string& opmlUrl)
    : VoiceMenuNode(title, std::string()), m_opmlUrl(opmlUrl)
{
}

NewsListNode::~NewsListNode() = default;

VoiceMenuNodeKind NewsListNode::nodeKind()
{
  return eNodeList;
}

void NewsListNode::createChildren()
{
  RetailMsgLog(kTagNewsListNode, "DEBUG", "NewsListNode::createChildren()\r");
  loadOpml(this, m_opmlUrl);
  // The result of the load is not needed: a failed one leaves m_outlines empty, so no child is
  // made.
  for (const TextTriple& outline : m_outlines) {
    addChild(new NewsNode(speakable_name_cp1251(outline.first), outline.second, false, false));
  }
}

void NewsListNode::removeChildren()
{
  RetailMsgLog(kTagNewsListNode, "DEBUG", "NewsListNode::removeChildren()\r");
  m_outlines.clear();
  deleteChildren();
}

bool NewsListNode::loadOpml(NewsListNode* node, const std::string& opmlUrl)
{
  xmlDocPtr document = nullptr;
  // The prefixes are case-sensitive; an address starting with "HTTP:" would be taken for a device
  // path.
  if (opmlUrl.compare(0, 5, "http:") == 0 || opmlUrl.compare(0, 6, "https:") == 0) {
    std::string body;
    long status = 0;
    GetWebPageDefault(body, opmlUrl, status, "");
    if (status == 200) document = xmlReadDocument(body, nullptr, nullptr, kParseOptions);
  } else {
    // A local list is a device path like every other file the program opens.
    std::string hostPath;
    if (io_host_path(opmlUrl, hostPath)) {
      std::ifstream file(hostPath, std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      // Stream buffer iterators leave the stream's state alone, so reaching the end does not fail
      // this test, while a file that could not be opened does.
      if (file) document = xmlReadDocument(text, nullptr, nullptr, kParseOptions);
    }
  }
  if (document == nullptr) {
    node->m_outlines.clear();
    return false;
  }
  const bool parsed = parseOutlines(node, document);
  // The parser's global state stays: other threads may be parsing.
  xmlFreeDoc(document);
  return parsed;
}

bool NewsListNode::parseOutlines(NewsListNode* node, xmlDocPtr document)
{
  node->m_outlines.clear();
  xmlXPathContextPtr context = xmlXPathNewContext(document);
  if (context == nullptr) {
    std::printf("Error in xmlXPathNewContext\n");
    return false;
  }
  xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>("/opml/body/outline"), context);
  // The result's nodes belong to the document, not to the context, so the document alone must
  // outlive them.
  xmlXPathFreeContext(context);
  if (result == nullptr) {
    std::printf("Error in xmlXPathEvalExpression\n");
    return false;
  }
  if (xmlXPathNodeSetIsEmpty(result->nodesetval)) {
    xmlXPathFreeObject(result);
    std::printf("No result\n");
    return false;
  }
  for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
    xmlNode* outline = result->nodesetval->nodeTab[i];
    node->m_outlines.push_back({attribute(outline, "title"), attribute(outline, "xmlUrl"), attribute(outline, "type")});
  }
  xmlXPathFreeObject(result);
  return true;
}
