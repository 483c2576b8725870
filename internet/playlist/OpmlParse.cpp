/*
 * Reads an OPML feed list into a playlist, with one entry for each "rss" outline directly below a
 * body. OpmlParse builds the document tree, checks its root, takes the list's name through textOf
 * and has outlineOf gather each outline's attributes, whose values attributeText reads. Entries
 * are appended, so those already in the playlist stay. Input that does not parse or has another
 * root gives false before the playlist is touched.
 */
#include "internet/playlist/OpmlParse.h"

#include "app/text/text_case.h"
#include "platform/xmlext/cLineDomParser.h"

#include <libxml++/attributenode.h>
#include <libxml++/document.h>
#include <libxml++/exceptions/exception.h>
#include <libxml++/nodes/cdatanode.h>
#include <libxml++/nodes/element.h>
#include <libxml++/nodes/textnode.h>
#include <libxml/tree.h>

namespace {

// The text children of a node joined (CDATA counts as text: feed directories write titles so).
std::string textOf(const xmlpp::Node* node)
{
  // Only direct children count; text inside a nested element is left out.
  std::string text;
  for (const xmlpp::Node* child : node->get_children()) {
    if (const auto* plain = dynamic_cast<const xmlpp::TextNode*>(child)) {
      text += plain->get_content();
    } else if (const auto* cdata = dynamic_cast<const xmlpp::CdataNode*>(child)) {
      text += cdata->get_content();
    }
  }
  return text;
}

// An attribute's text without entity substitution: character references are text already,
// while a reference to an entity the document declares stays out (xmlGetProp would expand it).
std::string attributeText(const xmlpp::Attribute* attribute)
{
  const auto* node = dynamic_cast<const xmlpp::AttributeNode*>(attribute);
  if (node == nullptr) return "";
  // libxml2 keeps an attribute's value as a chain of child nodes, so the walk below can pick out
  // the text and pass over entity references: a&x;b gives "ab".
  const auto* raw = reinterpret_cast<const xmlAttr*>(node->cobj());
  std::string text;
  for (const xmlNode* child = raw->children; child != nullptr; child = child->next) {
    if (child->type == XML_TEXT_NODE && child->content != nullptr) {
      text += reinterpret_cast<const char*>(child->content);
    }
  }
  return text;
}

OpmlOutline outlineOf(const xmlpp::Element* element)
{
  OpmlOutline outline;
  struct Field {
    const char* name;
    std::string OpmlOutline::*text;
  };
  // Pairs each attribute name with the member it fills, so a further attribute needs only a row
  // here and its member.
  static const Field kFields[] = {
      {"version", &OpmlOutline::version},   {"text", &OpmlOutline::text},   {"description", &OpmlOutline::description},
      {"title", &OpmlOutline::title},       {"htmlUrl", &OpmlOutline::htmlUrl}, {"type", &OpmlOutline::type},
      {"xmlUrl", &OpmlOutline::xmlUrl},     {"language", &OpmlOutline::language},
  };
  for (const xmlpp::Attribute* attribute : element->get_attributes()) {
    const std::string name = attribute->get_name();
    for (const Field& field : kFields) {
      // Case is ignored, so "xmlurl" fills xmlUrl too. Of two spellings in one element the later
      // one wins.
      if (equals_nocase(name, field.name)) outline.*field.text = attributeText(attribute);
    }
  }
  return outline;
}

}  // namespace

bool OpmlParse(void*, M3uPlaylist& playlist, std::istream& text)
{
  try {
    cLineDomParser parser;
    if (!parser.parse_stream_lines(text, nullptr, nullptr)) return false;
    const xmlpp::Document* document = parser.get_document();
    const xmlpp::Element* root = document != nullptr ? document->get_root_node() : nullptr;
    // The path is absolute, so it matches only when the root element itself is opml.
    if (root == nullptr || root->find("/opml").empty()) return false;

    playlist.type = "opml";
    const xmlpp::NodeSet titles = root->find("/opml/head/title");
    if (!titles.empty()) {
      const std::string title = textOf(titles.front());
      // An empty title keeps the name the playlist already has.
      if (!title.empty()) playlist.name = title;
    }

    // Only outlines directly below a body: a category's nested feeds are not offered.
    for (const xmlpp::Node* node : root->find("//body/outline")) {
      const auto* element = dynamic_cast<const xmlpp::Element*>(node);
      if (element == nullptr) continue;
      const OpmlOutline outline = outlineOf(element);
      // An outline without a type has "" here and is skipped, as plain categories are.
      if (!equals_nocase(outline.type, "rss")) continue;
      M3uRecord entry;
      entry.type = outline.type;
      entry.url = outline.xmlUrl;
      // Podcast apps often export only "text"; a nameless entry could not be spoken.
      entry.name = outline.title.empty() ? outline.text : outline.title;
      // Stays empty when the outline has only "text", even though the name is then filled from it.
      entry.author = outline.title;
      const bool network = compare_nocase_n(entry.url.c_str(), "http://", 7) == 0 ||
                           compare_nocase_n(entry.url.c_str(), "https://", 8) == 0;
      entry.local = network ? 0 : 1;
      playlist.entries.push_back(std::move(entry));
    }
    return true;
  } catch (const xmlpp::exception&) {
    // The parser reports malformed XML by throwing; callers see only false.
    return false;
  }
}
