/*
 * Turns the XML text of a search answer into a list of results by way of a libxml2 tree. The
 * parser looks only at the root's direct children, finds the three wanted elements of each video
 * and copies their text out before the tree is freed. A failed parse ends in an empty list, the
 * same as an answer without complete videos.
 */
#include "online/youtube/youtube_search_answer.h"

#include "platform/xmlext/xml_document_start.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>

namespace {

bool isElement(const xmlNode* node, const char* name)
{
  return node->type == XML_ELEMENT_NODE && node->ns == nullptr &&
         std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// The first child element of that name without a namespace; null when there is none.
const xmlNode* firstChild(const xmlNode* parent, const char* name)
{
  for (const xmlNode* child = parent->children; child != nullptr; child = child->next) {
    if (isElement(child, name)) return child;
  }
  return nullptr;
}

// Looks at direct children only and stops at the first text node. CDATA sections and entity
// references are other node types and are passed over.
std::string firstText(const xmlNode* element)
{
  for (const xmlNode* child = element->children; child != nullptr; child = child->next) {
    if (child->type == XML_TEXT_NODE) return child->content ? reinterpret_cast<const char*>(child->content) : "";
  }
  return std::string();
}

}  // namespace

std::vector<YoutubeSearchResult> parseYoutubeSearchAnswer(const std::string& xml)
{
  std::vector<YoutubeSearchResult> results;
  // Entities stay references and no DTD is fetched: the answer comes from the network.
  xmlDocPtr document =
      xmlReadDocument(xml, nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (document == nullptr) return results;
  const xmlNode* root = xmlDocGetRootElement(document);
  for (const xmlNode* video = root ? root->children : nullptr; video != nullptr; video = video->next) {
    if (!isElement(video, "video")) continue;
    const xmlNode* title = firstChild(video, "title");
    const xmlNode* videoId = firstChild(video, "videoId");
    const xmlNode* dSign = firstChild(video, "d_sign");
    // Null means the element is missing; an empty element is found and passes with an empty value.
    if (title == nullptr || videoId == nullptr || dSign == nullptr) continue;
    results.push_back({firstText(title), firstText(videoId), firstText(dSign)});
  }
  xmlFreeDoc(document);
  return results;
}
