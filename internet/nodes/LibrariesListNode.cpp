/*
 * Turns an OPML list, fetched over HTTP or read from a device path, into title, address and type
 * records, and makes menu children from them. Opening the node runs loadLibraries, which hands the
 * parsed document to parseLibraries, and createChildren then walks m_libraries. That list is the
 * state everything shares: serialize writes it out, restore fills it without a fetch, and a filled
 * list makes createChildren skip loading. Closing the node drops both the records and the
 * children, so the next opening loads again.
 */
#include "internet/nodes/LibrariesListNode.h"

#include "app/text/speakable_cp1251.h"
#include "app/win32any/io_path.h"
#include "internet/nodes/OPDSCatalogNode.h"
#include "internet/webhelpers/web_helpers.h"
#include "internet/webhelpers/web_strings.h"
#include "sound/messages/playmsg.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

// Gives an empty string for a missing attribute as well as for an empty one. xmlGetProp hands over
// its own allocation, so the text is copied before xmlFree releases it.
std::string attribute(xmlNodePtr node, const char* name)
{
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (!value) return std::string();
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

// The OPML file at a device path, parsed like a downloaded one; null when unreadable.
xmlDocPtr parseFile(const std::string& devicePath)
{
  // The path is first mapped to one the standard library can open. Binary mode keeps the bytes as
  // stored, so the parser sees the same text a download would give.
  std::string hostPath;
  if (!io_host_path(devicePath, hostPath)) return nullptr;
  std::ifstream file(hostPath, std::ios::binary);
  if (!file) return nullptr;
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return parseCatalogXml(text);
}

// Null until setDaisyOnlineLibraryMaker runs. createChildren tests it before calling through it.
DaisyOnlineLibraryMaker g_daisyOnlineMaker = nullptr;

}  // namespace

// Has to run before a list is opened: createChildren reads the pointer at that moment and does not
// go over a list again while its children exist.
void setDaisyOnlineLibraryMaker(DaisyOnlineLibraryMaker maker)
{
  g_daisyOnlineMaker = maker;
}

LibrariesListNode::LibrariesListNode(const std::string& title, const std::string& source)
    : VoiceMenuNode(title, std::string()), m_source(source)
{
}

LibrariesListNode::~LibrariesListNode()
{
  deleteLibraries(this);
}

VoiceMenuNodeKind LibrariesListNode::nodeKind()
{
  return eNodeList;
}

void LibrariesListNode::sayEmpty()
{
  SayMessageOrSignal("MSGID_NO_INET_LIBS", true);
}

// A list already filled by restore or an earlier load is used as it is, with no fetch. After a
// failed load the list is empty, no child is made, and the next call tries the source again.
void LibrariesListNode::createChildren()
{
  RetailMsgLog(kTagLibrariesListNode, "DEBUG", "LibrariesListNode::createChildren()");
  if (m_libraries.empty()) loadLibraries(this, m_source);
  if (childCount() > 0) return;
  for (const TextTriple& library : m_libraries) {
    // The record keeps the feed's own text and just the child gets the converted title, so
    // serialize writes the original. A record of some other type makes no child but stays in the
    // list.
    if (library.third == "OPDS") addChild(new OPDSCatalogNode(speakable_name_cp1251(library.first), library.second));
    // addChild ignores the null of a library without a stored log-on.
    else if (library.third == "DaisyOnline" && g_daisyOnlineMaker)
      addChild(g_daisyOnlineMaker(speakable_name_cp1251(library.first), library.second));
  }
}

// Clearing the records along with the children is what makes the next opening read the source
// again; with the records left in place createChildren would reuse them.
void LibrariesListNode::removeChildren()
{
  RetailMsgLog(kTagLibrariesListNode, "DEBUG", "LibrariesListNode::removeChildren()");
  deleteLibraries(this);
  deleteChildren();
}

bool LibrariesListNode::loadLibraries(LibrariesListNode* node, const std::string& source)
{
  xmlDocPtr document = nullptr;
  // Only the lower-case schemes name a URL; anything else is a path on the device.
  if (source.compare(0, 5, "http:") == 0 || source.compare(0, 6, "https:") == 0) {
    std::string body;
    long status = 0;
    GetWebPageDefault(body, source, status, "");
    // Any other status leaves the document null, so the body of an error page is never parsed as a
    // list.
    if (status == 200) document = parseCatalogXml(body);
  } else {
    document = parseFile(source);
  }
  if (!document) return false;
  const bool parsed = parseLibraries(node, document);
  // The records hold copies of the attribute texts, so the document can go as soon as parsing is
  // done.
  xmlFreeDoc(document);
  return parsed;
}

bool LibrariesListNode::parseLibraries(LibrariesListNode* node, xmlDocPtr document)
{
  // Emptied before anything can fail, so each false return below leaves an empty list rather than
  // the previous one.
  deleteLibraries(node);
  xmlXPathContextPtr context = xmlXPathNewContext(document);
  if (!context) {
    std::printf("Error in xmlXPathNewContext\n");
    return false;
  }
  xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>("/opml/body/outline"), context);
  // The result holds pointers to nodes owned by the document, not by the context, so the context
  // can be freed here while the document must stay alive until the loop ends.
  xmlXPathFreeContext(context);
  if (!result) {
    std::printf("Error in xmlXPathEvalExpression\n");
    return false;
  }
  if (!result->nodesetval || result->nodesetval->nodeNr == 0) {
    xmlXPathFreeObject(result);
    std::printf("No result\n");
    return false;
  }
  for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
    xmlNodePtr outline = result->nodesetval->nodeTab[i];
    // Missing attributes become empty strings and the outline is still recorded, so the list has
    // one record per outline, in document order.
    node->m_libraries.push_back({attribute(outline, "title"), attribute(outline, "serverUrl"), attribute(outline, "type")});
  }
  xmlXPathFreeObject(result);
  return true;
}

void LibrariesListNode::deleteLibraries(LibrariesListNode* node)
{
  node->m_libraries.clear();
}

// Escapes from the inside out: each text for the backslash, each record for the star, the whole
// list for the colon. A title holding a star or a colon therefore cannot be taken for a boundary
// when restore splits the text.
std::string LibrariesListNode::serialize(const LibrariesListNode* node)
{
  std::string list;
  for (size_t i = 0; i < node->m_libraries.size(); ++i) {
    const TextTriple& library = node->m_libraries[i];
    if (i > 0) list += "*";
    list += escapeCharPercent(escapeCharPercent(library.first, '\\') + "\\" + escapeCharPercent(library.second, '\\') +
                                  "\\" + escapeCharPercent(library.third, '\\'),
                              '*');
  }
  return escapeCharPercent(node->m_source, ':') + ":" + escapeCharPercent(list, ':') + ":" +
         escapeCharPercent(node->m_title, ':') + ":" + escapeCharPercent(node->m_spokenLabel, ':');
}

// Undoes serialize from the outside in, splitting at a separator before decoding that level, since
// decoding first would bring back separators that belong to the texts. Exactly four fields and
// three parts per record are accepted. Title and label are assigned last, so a failure leaves them
// as they were, while source and list may already have changed.
bool LibrariesListNode::restore(LibrariesListNode* node, const std::string& text)
{
  node->m_source.clear();
  deleteLibraries(node);
  const std::vector<std::string> fields = splitAtChar(text, ':');
  if (fields.size() != 4) return false;
  std::string list;
  if (!urlDecode(node->m_source, fields[0]) || !urlDecode(list, fields[1])) return false;
  for (const std::string& piece : splitAtChar(list, '*')) {
    std::string record;
    if (!urlDecode(record, piece)) return false;
    const std::vector<std::string> parts = splitAtChar(record, '\\');
    if (parts.size() != 3) return false;
    TextTriple library;
    if (!urlDecode(library.first, parts[0]) || !urlDecode(library.second, parts[1]) ||
        !urlDecode(library.third, parts[2]))
      return false;
    node->m_libraries.push_back(std::move(library));
  }
  std::string title;
  std::string label;
  if (!urlDecode(title, fields[2]) || !urlDecode(label, fields[3])) return false;
  node->m_title = title;
  node->m_spokenLabel = label;
  return true;
}
