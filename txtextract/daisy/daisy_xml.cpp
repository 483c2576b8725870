#include "txtextract/daisy/daisy_xml.h"

#include "platform/xmlext/xml_document_start.h"
#include "txtextract/daisy/daisy_paths.h"

#include <libxml/HTMLparser.h>
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_set>

namespace {

constexpr size_t kMaxEntityName = 32;

// libxml2 reports through the thread's structured handler; while a scope lives, reports are
// kept here instead of reaching the host's handler or standard error.
class cXmlErrorScope {
public:
  cXmlErrorScope() : m_previous(xmlStructuredError), m_previousContext(xmlStructuredErrorContext)
  {
    xmlSetStructuredErrorFunc(this, &cXmlErrorScope::onError);
  }
  ~cXmlErrorScope() { xmlSetStructuredErrorFunc(m_previousContext, m_previous); }
  cXmlErrorScope(const cXmlErrorScope&) = delete;
  cXmlErrorScope& operator=(const cXmlErrorScope&) = delete;

  // The first fatal error other than an undeclared entity; empty when there was none.
  const std::string& fatal() const { return m_fatal; }
  bool hasFatal() const { return m_hasFatal; }

private:
  static void onError(void* context, xmlErrorPtr error)
  {
    auto* scope = static_cast<cXmlErrorScope*>(context);
    if (error == nullptr || error->level != XML_ERR_FATAL || scope->m_hasFatal) return;
    if (error->code == XML_ERR_UNDECLARED_ENTITY) return;
    scope->m_hasFatal = true;
    // Nothing may be thrown back through libxml2's frames.
    try {
      std::string message = error->message != nullptr ? error->message : "malformed XML";
      while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
      char where[48];
      std::snprintf(where, sizeof where, "line %d: ", error->line);
      scope->m_fatal = where + message;
    } catch (...) {
      scope->m_fatal.clear();
    }
  }

  xmlStructuredErrorFunc m_previous;
  void* m_previousContext;
  bool m_hasFatal = false;
  std::string m_fatal;
};

bool isNameChar(char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.' || c == ':';
}

// The query with its "ns:" steps removed, for a document whose root has no namespace.
std::string withoutNsSteps(const std::string& path)
{
  std::string out;
  out.reserve(path.size());
  for (size_t i = 0; i < path.size();) {
    if (path.compare(i, 3, "ns:") == 0 && (i == 0 || !isNameChar(path[i - 1]))) {
      i += 3;
      continue;
    }
    out += path[i++];
  }
  return out;
}

bool isAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Names of the general entities that the document declares itself.
std::unordered_set<std::string> declaredEntities(const std::string& bytes)
{
  std::unordered_set<std::string> names;
  for (size_t at = bytes.find("<!ENTITY"); at != std::string::npos; at = bytes.find("<!ENTITY", at + 1)) {
    size_t pos = at + 8;
    while (pos < bytes.size() && isBlank(bytes[pos])) ++pos;
    if (pos < bytes.size() && bytes[pos] == '%') continue;
    const size_t start = pos;
    while (pos < bytes.size() && !isBlank(bytes[pos]) && bytes[pos] != '"' && bytes[pos] != '\'') ++pos;
    names.emplace(bytes, start, pos - start);
  }
  return names;
}

// Copies bytes[pos..] through the end of `terminator` (or to the end) into `out`.
size_t copyThrough(const std::string& bytes, size_t pos, const char* terminator, std::string& out)
{
  const size_t found = bytes.find(terminator, pos);
  const size_t end = found == std::string::npos ? bytes.size() : found + std::strlen(terminator);
  out.append(bytes, pos, end - pos);
  return end;
}

// XHTML's entities (&nbsp;, &mdash; ...) are declared only in its external DTD, which is not
// loaded. They are written as the character references that DTD gives them, so that they read
// as their characters in texts and attribute values alike; entities the document declares
// itself and XML's own five are left as they are. Comments and CDATA sections are copied
// untouched. In encodings that are not ASCII-compatible nothing matches, and nothing changes.
std::string withHtmlEntitiesAsCharacters(const std::string& bytes)
{
  std::string out;
  out.reserve(bytes.size());
  std::unordered_set<std::string> declared;
  bool declaredRead = false;
  size_t pos = 0;
  while (pos < bytes.size()) {
    const size_t next = bytes.find_first_of("<&", pos);
    if (next == std::string::npos) {
      out.append(bytes, pos, std::string::npos);
      break;
    }
    out.append(bytes, pos, next - pos);
    pos = next;
    if (bytes[pos] == '<') {
      if (bytes.compare(pos, 9, "<![CDATA[") == 0) {
        pos = copyThrough(bytes, pos, "]]>", out);
      } else if (bytes.compare(pos, 4, "<!--") == 0) {
        pos = copyThrough(bytes, pos, "-->", out);
      } else {
        out += '<';
        ++pos;
      }
      continue;
    }
    size_t end = pos + 1;
    while (end < bytes.size() && end - pos <= kMaxEntityName && isAsciiAlnum(bytes[end])) ++end;
    if (end < bytes.size() && bytes[end] == ';' && end > pos + 1) {
      const std::string name = bytes.substr(pos + 1, end - pos - 1);
      const htmlEntityDesc* entity = htmlEntityLookup(reinterpret_cast<const xmlChar*>(name.c_str()));
      if (entity != nullptr && name != "amp" && name != "lt" && name != "gt" && name != "quot" && name != "apos") {
        if (!declaredRead) {
          declared = declaredEntities(bytes);
          declaredRead = true;
        }
        if (declared.count(name) == 0) {
          out += "&#" + std::to_string(entity->value) + ";";
          pos = end + 1;
          continue;
        }
      }
    }
    out += '&';
    ++pos;
  }
  return out;
}

// Hands the parser a text held in memory a chunk at a time.
struct cDaisyXmlFeed {
  const char* next;
  size_t left;

  static int read(void* context, char* buffer, int length)
  {
    auto* feed = static_cast<cDaisyXmlFeed*>(context);
    const size_t count = std::min(feed->left, static_cast<size_t>(std::max(length, 0)));
    std::memcpy(buffer, feed->next, count);
    feed->next += count;
    feed->left -= count;
    return static_cast<int>(count);
  }
};

}  // namespace

cDaisyXmlDocument::cDaisyXmlDocument() = default;

cDaisyXmlDocument::~cDaisyXmlDocument() { release(); }

void cDaisyXmlDocument::cFreeDoc::operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }

void cDaisyXmlDocument::release()
{
  m_document.reset();
  m_owned.reset();
  m_doc = nullptr;
}

xmlpp::Document* cDaisyXmlDocument::view() const
{
  if (m_elementsOnly) return nullptr;  // its compact text nodes would mislead libxml++
  if (m_document == nullptr && m_doc != nullptr) {
    m_document = std::make_unique<xmlpp::Document>(m_doc);
    const_cast<cDaisyXmlDocument*>(this)->m_owned.release();
  }
  return m_document.get();
}

eDaisyXmlLoad cDaisyXmlDocument::load(const std::string& devicePath)
{
  std::string bytes;
  return load(devicePath, bytes);
}

eDaisyXmlLoad cDaisyXmlDocument::load(const std::string& devicePath, std::string& bytes, bool elementsOnly)
{
  switch (daisy_read_file(devicePath, bytes)) {
    case eDaisyReadOk: return parse(bytes, elementsOnly);
    case eDaisyReadTooLarge: throw cDaisyXmlError("file too large");
    case eDaisyReadCannotOpen: break;
  }
  return eDaisyXmlCannotOpen;
}

eDaisyXmlLoad cDaisyXmlDocument::parse(const std::string& bytes, bool elementsOnly)
{
  release();
  m_namespaces.clear();
  m_rootWithoutNamespace = false;
  m_elementsOnly = false;
  if (bytes.size() > DAISY_MAX_XML_BYTES) throw cDaisyXmlError("file too large");

  cXmlErrorScope errors;
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (context == nullptr) throw cDaisyXmlError("out of memory");
  if (elementsOnly && context->sax != nullptr) {
    // Text is still parsed and checked, only not kept.
    context->sax->characters = nullptr;
    context->sax->ignorableWhitespace = nullptr;
    context->sax->cdataBlock = nullptr;
    context->sax->comment = nullptr;
  }
  // Recovery lets the parse go on past entities that nothing declares; any other fatal error
  // still refuses the file below. Without XML_PARSE_HUGE libxml2 keeps its limits.
  // Most files hold no entity at all and are parsed as they are.
  std::string rewritten;
  if (bytes.find('&') != std::string::npos) rewritten = withHtmlEntitiesAsCharacters(bytes);
  const std::string& text = rewritten.empty() ? bytes : rewritten;
  // Fed in the parser's own chunks, as from a file: reading from memory would first copy the
  // whole text into a buffer of its own.
  const size_t start = xmlDocumentStart(text);
  cDaisyXmlFeed feed{text.data() + start, text.size() - start};
  // XML_PARSE_COMPACT keeps short texts (most attribute values) inside their nodes, one
  // allocation fewer for each; libxml++ takes such text nodes for elements, so only trees that
  // are walked over libxml2's own nodes are made so.
  const int options = XML_PARSE_NONET | XML_PARSE_RECOVER | (elementsOnly ? XML_PARSE_COMPACT : 0);
  xmlDocPtr document = xmlCtxtReadIO(context, &cDaisyXmlFeed::read, nullptr, &feed, nullptr, nullptr, options);
  xmlFreeParserCtxt(context);
  if (document == nullptr || xmlDocGetRootElement(document) == nullptr) {
    if (document != nullptr) xmlFreeDoc(document);
    return eDaisyXmlNoRoot;
  }
  if (errors.hasFatal()) {
    xmlFreeDoc(document);
    throw cDaisyXmlError(errors.fatal());
  }
  m_owned.reset(document);
  m_doc = document;
  m_elementsOnly = elementsOnly;
  return eDaisyXmlLoaded;
}

const xmlpp::Element* cDaisyXmlDocument::root() const
{
  xmlpp::Document* document = view();
  return document != nullptr ? document->get_root_node() : nullptr;
}

const xmlNode* cDaisyXmlDocument::rawRoot() const { return m_doc != nullptr ? xmlDocGetRootElement(m_doc) : nullptr; }

std::string cDaisyXmlDocument::publicId() const
{
  if (m_doc == nullptr) return {};
  const xmlDtd* subset = m_doc->intSubset;
  return subset != nullptr && subset->ExternalID != nullptr ? reinterpret_cast<const char*>(subset->ExternalID)
                                                            : std::string();
}

std::string cDaisyXmlDocument::declaredEncoding() const
{
  if (m_doc == nullptr) return {};
  const xmlChar* encoding = m_doc->encoding;
  return encoding != nullptr ? reinterpret_cast<const char*>(encoding) : std::string();
}

void cDaisyXmlDocument::bindRootNamespace(bool declaredToo)
{
  const xmlpp::Element* element = root();
  if (element == nullptr) return;
  const std::string uri = element->get_namespace_uri().raw();
  m_rootWithoutNamespace = uri.empty();
  m_namespaces["ns"] = uri;
  if (!declaredToo) return;
  for (const xmlNs* ns = element->cobj()->nsDef; ns != nullptr; ns = ns->next) {
    if (ns->prefix == nullptr || ns->href == nullptr) continue;
    m_namespaces.emplace(reinterpret_cast<const char*>(ns->prefix), reinterpret_cast<const char*>(ns->href));
  }
}

void cDaisyXmlDocument::bindNamespacesOf(const xmlpp::Node* node, const std::string& prefix)
{
  if (node == nullptr || m_doc == nullptr) return;
  m_namespaces[prefix] = node->get_namespace_uri();
  xmlNsPtr* inScope = xmlGetNsList(m_doc, const_cast<xmlNode*>(node->cobj()));
  if (inScope == nullptr) return;
  for (xmlNsPtr* ns = inScope; *ns != nullptr; ++ns) {
    if ((*ns)->prefix == nullptr || (*ns)->href == nullptr) continue;
    const std::string name = reinterpret_cast<const char*>((*ns)->prefix);
    if (name == prefix || name == "ns") continue;
    m_namespaces[name] = reinterpret_cast<const char*>((*ns)->href);
  }
  xmlFree(inScope);
}

xmlpp::NodeSet cDaisyXmlDocument::find(const xmlpp::Node* from, const std::string& path) const
{
  if (from == nullptr) return {};
  const cXmlErrorScope quiet;
  return from->find(m_rootWithoutNamespace ? withoutNsSteps(path) : path, m_namespaces);
}

std::string cDaisyXmlDocument::firstValue(const xmlpp::Node* from, const std::string& path) const
{
  const xmlpp::NodeSet nodes = find(from, path);
  return nodes.empty() ? std::string() : daisy_node_text(nodes.front());
}

xmlpp::NodeSet cDaisyXmlDocument::children(const xmlpp::Node* parent, std::string_view step) const
{
  xmlpp::NodeSet found;
  if (parent == nullptr) return found;
  const bool bound = step.substr(0, 3) == "ns:";
  const std::string_view qualified = bound ? step.substr(3) : step;
  const size_t colon = qualified.find(':');
  const std::string_view prefix = colon == std::string_view::npos ? std::string_view() : qualified.substr(0, colon);
  const std::string name(colon == std::string_view::npos ? qualified : qualified.substr(colon + 1));
  std::string uri;
  if (bound && !m_rootWithoutNamespace) {
    const auto ns = m_namespaces.find("ns");
    if (ns != m_namespaces.end()) uri = ns->second.raw();
  }
  for (xmlpp::Node* child : const_cast<xmlpp::Node*>(parent)->get_children(name)) {
    if (dynamic_cast<const xmlpp::Element*>(child) == nullptr) continue;
    // A bound step matches by namespace (none when the root has none); a name() test by the
    // prefix as written.
    if (bound ? child->get_namespace_uri().raw() != uri : child->get_namespace_prefix().raw() != prefix) continue;
    found.push_back(child);
  }
  return found;
}

std::string cDaisyXmlDocument::childAttribute(const xmlpp::Node* parent, std::string_view step,
                                              const char* attribute) const
{
  for (const xmlpp::Node* child : children(parent, step)) {
    const xmlpp::Attribute* found = static_cast<const xmlpp::Element*>(child)->get_attribute(attribute);
    if (found != nullptr) return found->get_value().raw();
  }
  return {};
}

std::string daisy_node_text(const xmlpp::Node* node)
{
  if (node == nullptr) return {};
  if (const auto* attribute = dynamic_cast<const xmlpp::Attribute*>(node)) return attribute->get_value().raw();
  const xmlNode* self = node->cobj();
  if (self->type == XML_TEXT_NODE || self->type == XML_CDATA_SECTION_NODE)
    return self->content != nullptr ? reinterpret_cast<const char*>(self->content) : std::string();
  std::string text;
  for (const xmlNode* child = node->cobj()->children; child != nullptr; child = child->next) {
    if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
      if (child->content != nullptr) text += reinterpret_cast<const char*>(child->content);
    }
  }
  return text;
}

std::string daisy_element_name(const xmlpp::Node* node)
{
  const auto* element = dynamic_cast<const xmlpp::Element*>(node);
  return element != nullptr ? element->get_name().raw() : std::string();
}

std::string daisy_qualified_name(const xmlpp::Node* node)
{
  const auto* element = dynamic_cast<const xmlpp::Element*>(node);
  if (element == nullptr) return {};
  const std::string prefix = element->get_namespace_prefix().raw();
  return prefix.empty() ? element->get_name().raw() : prefix + ":" + element->get_name().raw();
}

std::string daisy_attribute(const xmlpp::Node* node, const char* name)
{
  const auto* element = dynamic_cast<const xmlpp::Element*>(node);
  return element != nullptr ? element->get_attribute_value(name).raw() : std::string();
}
