#include "app/update/update_info.h"

#include "app/log/sdlog.h"
#include "app/text/speakable_cp1251.h"
#include "app/text/url_redact.h"
#include "app/update/update_hooks.h"
#include "platform/xmlext/xml_document_start.h"

#include <libxml++/libxml++.h>
#include <libxml/parser.h>

#include <cmath>
#include <cstdlib>
#include <exception>
#include <optional>

namespace {

const char* const kGetUpdate = "GetUpdate";

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view text)
{
  while (!text.empty() && isXmlSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isXmlSpace(text.back())) text.remove_suffix(1);
  return text;
}

// The value of a text as XPath's number() reads it: blanks around an optional minus, digits
// and an optional fraction; nothing else is a number. The family is matched this way so that
// the entry chosen is the one "[@version=302]" would choose.
std::optional<double> xpathNumber(std::string_view text)
{
  const std::string_view number = trimmed(text);
  size_t pos = number.empty() || number.front() != '-' ? 0 : 1;
  size_t digits = 0;
  bool point = false;
  for (; pos < number.size(); ++pos) {
    const char c = number[pos];
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0) return std::nullopt;
  return std::strtod(std::string(number).c_str(), nullptr);
}

bool sameFamily(const Glib::ustring& version, const std::string& family)
{
  const std::optional<double> a = xpathNumber(version.raw());
  const std::optional<double> b = xpathNumber(family);
  return a && b && *a == *b;
}

// Text and CDATA children are what "text()" selects; comments and entity references are not.
const xmlpp::ContentNode* textNode(const xmlpp::Node* node)
{
  if (const auto* text = dynamic_cast<const xmlpp::TextNode*>(node)) return text;
  if (const auto* cdata = dynamic_cast<const xmlpp::CdataNode*>(node)) return cdata;
  return nullptr;
}

// The first `update` child of the root whose family matches, the way the root's
// "/updates/update[@version=N]" query finds it; namespaces do not hide an entry.
const xmlpp::Element* findFamily(const xmlpp::Element* root, const std::string& family)
{
  if (root == nullptr || root->get_name() != "updates") return nullptr;
  for (const xmlpp::Node* child : root->get_children("update")) {
    const auto* element = dynamic_cast<const xmlpp::Element*>(child);
    if (element != nullptr && sameFamily(element->get_attribute_value("version"), family)) return element;
  }
  return nullptr;
}

// The address held by the first child element `name` that holds one. Servers write it
// indented on a line of its own as often as not, so the blanks around it are not part of it.
std::string childUrl(const xmlpp::Element* item, const char* name)
{
  for (const xmlpp::Node* child : item->get_children(name)) {
    if (dynamic_cast<const xmlpp::Element*>(child) == nullptr) continue;
    std::string text;
    for (const xmlpp::Node* part : child->get_children()) {
      if (const xmlpp::ContentNode* node = textNode(part)) text += node->get_content().raw();
    }
    const std::string_view url = trimmed(text);
    if (!url.empty()) return std::string(url);
  }
  return {};
}

// Every text of every `description` child, each followed by one blank; "" without any.
std::string descriptionText(const xmlpp::Element* item)
{
  std::string joined;
  for (const xmlpp::Node* child : item->get_children("description")) {
    if (dynamic_cast<const xmlpp::Element*>(child) == nullptr) continue;
    for (const xmlpp::Node* part : child->get_children()) {
      if (const xmlpp::ContentNode* node = textNode(part)) joined += node->get_content().raw() + " ";
    }
  }
  return joined;
}

bool readEntry(const xmlpp::Element* item, UpdateInfo& info)
{
  info.system_image_version = item->get_attribute_value("system_image_version").raw();
  info.software_version = item->get_attribute_value("software_version").raw();
  info.babile_version = item->get_attribute_value("babile_version").raw();

  bool found = true;
  info.full_update_zip = childUrl(item, "full_update_zip");
  if (info.full_update_zip.empty()) {
    sdlog_error("%s: failed in line %d: item->find(\"full_update_zip/text()\") returned empty result", kGetUpdate, 59);
    found = false;
  } else {
    info.small_update_zip = childUrl(item, "small_update_zip");
    info.babile_update_zip = childUrl(item, "babile_update_zip");
  }
  const std::string description = descriptionText(item);
  if (!description.empty()) info.description = speakable_text_cp1251(description);
  return found;
}

}  // namespace

bool update_url_is_https(std::string_view url)
{
  constexpr std::string_view scheme = "https://";
  if (url.size() < scheme.size()) return false;
  for (size_t i = 0; i < scheme.size(); ++i) {
    const char c = url[i];
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != scheme[i]) return false;
  }
  return true;
}

bool ParseUpdateDescription(const std::string& body, const std::string& family, UpdateInfo& info)
{
  try {
    xmlpp::DomParser parser;
    parser.set_throw_messages(true);
    // No network, no external DTD, no entity substitution; libxml2's size limits stay on.
    parser.set_parser_options(XML_PARSE_NONET, XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR |
                                                   XML_PARSE_DTDVALID | XML_PARSE_XINCLUDE | XML_PARSE_HUGE);
    const size_t start = xmlDocumentStart(body);
    parser.parse_memory_raw(reinterpret_cast<const unsigned char*>(body.data()) + start, body.size() - start);
    const xmlpp::Document* document = parser.get_document();
    const xmlpp::Element* item = document ? findFamily(document->get_root_node(), family) : nullptr;
    if (item == nullptr) {
      const std::string expression = "/updates/update[@version=" + family + "]";
      sdlog_error("%s: failed in line %d: root->find(\"%s\") returned empty result", kGetUpdate, 76,
                  expression.c_str());
      return false;
    }
    return readEntry(item, info);
  } catch (const std::exception& e) {
    sdlog_error("%s: exception occured '%s'", kGetUpdate, e.what());
  } catch (...) {
    sdlog_error("%s: exception occured '%s'", kGetUpdate, "unknown");
  }
  return false;
}

bool GetUpdate(const std::string& url, const std::string& family, UpdateInfo& info)
{
  const std::string shown = redact_url(url);
  if (!update_url_is_https(url)) {
    sdlog_error("%s: refused '%s': update descriptions are read over https only", kGetUpdate, shown.c_str());
    return false;
  }
  const UpdateWebHooks hooks = update_web_hooks().get();
  if (!hooks.getWebPageDefault) {
    sdlog_error("%s: no web client to read '%s'", kGetUpdate, shown.c_str());
    return false;
  }
  long status = 0;
  std::string body;
  try {
    body = hooks.getWebPageDefault(url, &status);
  } catch (const std::exception& e) {
    sdlog_error("%s: exception occured '%s'", kGetUpdate, e.what());
    return false;
  }
  if (status != 200) {
    sdlog_error("%s: GetWebPage(%s, HttpStatusCode) returned HttpStatusCode = %d", kGetUpdate, shown.c_str(),
                static_cast<int>(status));
    return false;
  }
  return ParseUpdateDescription(body, family, info);
}
