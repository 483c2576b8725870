/*
 * Fetches an OPDS feed page by page and turns the links of its entries into child nodes.
 * createChildren drives the loop: it downloads pageUrl, parses the body with parseCatalogXml and
 * passes the document to createNodesFromFeed, which adds the children and replaces pageUrl with
 * the next address. An empty pageUrl ends the loop. Within a page, readEntry gathers an entry's
 * title, authors and links, and makeOpdsLinkNodes decides which nodes each link gives. The parser
 * and the address resolver also serve other catalogue nodes.
 */
#include "internet/nodes/OPDSCatalogNode.h"

#include "app/text/IconvConverter.h"
#include "internet/nodes/LibrariesListNode.h"
#include "internet/nodes/opds_link_types.h"
#include "internet/webhelpers/web_helpers.h"
#include "platform/xmlext/xml_document_start.h"

#include <libxml/parser.h>
#include <libxml/uri.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <cstdio>
#include <memory>
#include <set>

namespace {

constexpr char kAtomNs[] = "http://www.w3.org/2005/Atom";
constexpr char kLevel[] = "OPDSCatalogNode::createChildren";

// Feeds come from the network: nothing is fetched, no DTD is read, entities stay references.
constexpr int kXmlOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// Lets unique_ptr release both XPath types through libxml2's own functions, so the early returns
// below leak nothing.
struct sXPathDeleter {
  void operator()(xmlXPathContextPtr context) const { xmlXPathFreeContext(context); }
  void operator()(xmlXPathObjectPtr object) const { xmlXPathFreeObject(object); }
};
using XPathContext = std::unique_ptr<xmlXPathContext, sXPathDeleter>;
using XPathObject = std::unique_ptr<xmlXPathObject, sXPathDeleter>;

// `present` tells a missing attribute from an empty one, since both return an empty string.
// makeOpdsLinkNodes depends on that difference for type, href and rel.
std::string attribute(xmlNodePtr node, const char* name, bool* present = nullptr)
{
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (present) *present = value != nullptr;
  if (!value) return std::string();
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

// Sets the node that relative paths start from, so "atom:link" means the links of `at` alone. With
// a null `at` the document itself is the start. The context keeps the last node set, which is why
// it is assigned on each call.
XPathObject evaluate(xmlXPathContextPtr context, const char* expression, xmlNodePtr at)
{
  context->node = at ? at : reinterpret_cast<xmlNodePtr>(context->doc);
  return XPathObject(xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression), context));
}

// Counts a failed evaluation and an empty node set alike as zero, so callers can loop or index
// without testing for null first.
int nodeCount(const XPathObject& result)
{
  return result && result->nodesetval ? result->nodesetval->nodeNr : 0;
}

// The first text child's content: an entry's title as the feed wrote it.
std::string firstText(xmlNodePtr element)
{
  for (xmlNodePtr child = element ? element->children : nullptr; child; child = child->next) {
    if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE)
      return child->content ? reinterpret_cast<const char*>(child->content) : "";
  }
  return std::string();
}

// Every path here is relative to `entry`, so texts of neighbouring entries do not mix in.
// `context` must already have the "atom" prefix registered.
OpdsEntry readEntry(xmlXPathContextPtr context, xmlNodePtr entry)
{
  OpdsEntry read;
  const XPathObject titles = evaluate(context, "atom:title", entry);
  if (nodeCount(titles) > 0) read.title = firstText(titles->nodesetval->nodeTab[0]);
  const XPathObject names = evaluate(context, "atom:author/atom:name/text()", entry);
  const int authors = nodeCount(names);
  // At most three names are joined with commas. With five authors the loop adds the first three
  // and the fixed tail after it stands for the other two; with exactly three there is no tail.
  for (int i = 0; i < authors && i < 3; ++i) {
    const xmlChar* text = names->nodesetval->nodeTab[i]->content;
    if (i > 0) read.authors += ",";
    if (text) read.authors += reinterpret_cast<const char*>(text);
  }
  if (authors > 3) read.authors += std::string(" ") + " \xD0\xB8 \xD0\xB4\xD1\x80\xD1\x83\xD0\xB3\xD0\xB8\xD0\xB5";
  const XPathObject links = evaluate(context, "atom:link", entry);
  for (int i = 0; i < nodeCount(links); ++i) {
    xmlNodePtr link = links->nodesetval->nodeTab[i];
    OpdsLink one;
    // The flags are stored beside the texts because a link without rel counts as a way down into a
    // sub-catalogue, while one without type makes no node.
    one.type = attribute(link, "type", &one.hasType);
    one.href = attribute(link, "href", &one.hasHref);
    one.rel = attribute(link, "rel", &one.hasRel);
    read.links.push_back(std::move(one));
  }
  return read;
}

}  // namespace

// Resolves by the URI rules: the reference c.xml against the base path /a/b.xml gives /a/c.xml,
// and an absolute reference stays itself. Empty when libxml2 cannot build the address, which
// callers take as having no address.
std::string resolveCatalogUrl(const std::string& reference, const std::string& base)
{
  xmlChar* built = xmlBuildURI(reinterpret_cast<const xmlChar*>(reference.c_str()),
                               reinterpret_cast<const xmlChar*>(base.c_str()));
  if (!built) return std::string();
  std::string url(reinterpret_cast<const char*>(built));
  xmlFree(built);
  return url;
}

// The caller owns the returned document and frees it with xmlFreeDoc. It does not depend on the
// parser context, which is released here on every path.
xmlDocPtr parseCatalogXml(const std::string& text, std::string* error)
{
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (!context) {
    if (error) *error = "no parser context";
    return nullptr;
  }
  xmlDocPtr document = nullptr;
  const size_t start = xmlDocumentStart(text);
  // libxml2 takes the length as an int, so a text too long for one is not handed over and ends as
  // a null document.
  if (text.size() - start <= static_cast<size_t>(INT32_MAX))
    document = xmlCtxtReadMemory(context, text.data() + start, static_cast<int>(text.size() - start), nullptr, nullptr,
                                 kXmlOptions);
  // A tree that was built from text with errors is dropped, so callers never work on part of a
  // feed.
  if (document && !context->wellFormed) {
    xmlFreeDoc(document);
    document = nullptr;
  }
  if (!document && error) {
    // The message belongs to the parser context, so it is copied before the context is freed.
    const xmlError* last = xmlCtxtGetLastError(context);
    *error = last && last->message ? last->message : "not well-formed";
  }
  xmlFreeParserCtxt(context);
  return document;
}

OPDSCatalogNode::OPDSCatalogNode(const std::string& title, const std::string& catalogUrl)
    : VoiceMenuNode(title, std::string()), m_catalogUrl(catalogUrl)
{
}

OPDSCatalogNode::~OPDSCatalogNode() = default;

VoiceMenuNodeKind OPDSCatalogNode::nodeKind()
{
  return eNodeList;
}

void OPDSCatalogNode::removeChildren()
{
  deleteChildren();
}

void OPDSCatalogNode::createChildren()
{
  // Next links come from the server: a page met twice in one opening, or more pages than a
  // catalogue ever has, end the paging with what was gathered, so a looping feed cannot hang
  // the menu.
  std::set<std::string> fetched;
  std::string pageUrl = m_catalogUrl;
  while (!pageUrl.empty()) {
    // insert reports false when the address is already in the set, which catches a page linking to
    // itself as well as a longer loop.
    if (!fetched.insert(pageUrl).second) {
      RetailMsgLog(kTagOPDSCatalogNode, "ERROR", "next page repeats, paging ended");
      return;
    }
    // The current page is already counted here: with a limit of 200 the 200th page is still
    // fetched, and the 201st address makes the size 201 and stops before its download.
    if (fetched.size() > static_cast<size_t>(kOpdsMaxPages)) {
      RetailMsgLog(kTagOPDSCatalogNode, "ERROR", "too many pages, paging ended");
      return;
    }
    std::string body;
    long status = 0;
    GetWebPageDefault(body, pageUrl, status, "");
    if (status != 200) {
      // A failed download on any page also discards the children of the pages before it, so the
      // node ends up empty rather than cut short. The parse failure below differs: it keeps what
      // was gathered.
      deleteChildren();
      return;
    }
    std::string error;
    xmlDocPtr document = parseCatalogXml(body, &error);
    if (!document) {
      RetailMsgLog(kTagOPDSCatalogNode, kLevel, "xml parse error");
      RetailMsgLog(kTagOPDSCatalogNode, kLevel, error);
      RetailMsgLog(kTagOPDSCatalogNode, kLevel, body);
      return;
    }
    // pageUrl goes in as the address just fetched and comes back as the next one. It comes back
    // empty on the last page and when the XPath setup fails, so the return value need not be
    // tested for the loop to end.
    createNodesFromFeed(this, document, pageUrl);
    xmlFreeDoc(document);
  }
}

bool createNodesFromFeed(OPDSCatalogNode* node, xmlDocPtr document, std::string& pageUrl)
{
  // Cleared first, so every early return also ends the caller's paging.
  pageUrl.clear();
  XPathContext context(xmlXPathNewContext(document));
  if (!context) {
    std::printf("Error in xmlXPathNewContext\n");
    return false;
  }
  // XPath 1.0 matches unprefixed names against no namespace at all, even where the feed declares
  // Atom as its default. Without this registration the "atom:" paths could not be evaluated.
  if (xmlXPathRegisterNs(context.get(), reinterpret_cast<const xmlChar*>("atom"),
                         reinterpret_cast<const xmlChar*>(kAtomNs)) != 0) {
    std::printf("Error: unable to register NS\n");
    return false;
  }
  // If a page carries several next links, the first in document order is followed.
  const XPathObject next = evaluate(context.get(), "/atom:feed/atom:link[@rel='next']", nullptr);
  if (nodeCount(next) > 0) {
    bool hasHref = false;
    const std::string href = attribute(next->nodesetval->nodeTab[0], "href", &hasHref);
    // Every page's references resolve against the first page's address; one that does not
    // resolve ends the paging.
    if (hasHref) pageUrl = resolveCatalogUrl(href, node->catalogUrl());
  }
  const XPathObject entries = evaluate(context.get(), "/atom:feed/atom:entry", nullptr);
  for (int i = 0; i < nodeCount(entries); ++i) {
    const OpdsEntry entry = readEntry(context.get(), entries->nodesetval->nodeTab[i]);
    for (const OpdsLink& link : entry.links) {
      // One entry can give several children, or none when its links have types or relations that
      // make no node. Children keep the order of entries and, inside an entry, of links.
      for (VoiceMenuNode* made : makeOpdsLinkNodes(entry, link, node->catalogUrl())) node->addChild(made);
    }
  }
  return true;
}
