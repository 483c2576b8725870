// The XML files of a DAISY book, read with libxml2 and queried through libxml++. A book copied
// from anywhere must not reach the network, pull in a DTD or grow by its own entities: parsing
// runs with XML_PARSE_NONET, without entity substitution or DTD loading, within libxml2's
// limits. XHTML's entities, which only its external DTD declares (&nbsp; in an ncc.html), read
// as their characters; any other undeclared entity is dropped rather than failing the book.
#pragma once

#include <libxml++/libxml++.h>
#include <libxml/tree.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

// XML that cannot be read (beyond undeclared entities), or a file too large to read; what()
// is libxml2's own text.
class cDaisyXmlError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

enum eDaisyXmlLoad {
  eDaisyXmlLoaded,
  eDaisyXmlCannotOpen,
  eDaisyXmlNoRoot,  // empty, or nothing that starts an element
};

class cDaisyXmlDocument {
public:
  cDaisyXmlDocument();
  ~cDaisyXmlDocument();
  cDaisyXmlDocument(const cDaisyXmlDocument&) = delete;
  cDaisyXmlDocument& operator=(const cDaisyXmlDocument&) = delete;

  // Reads the file at a Windows-1251 device path and parses it; throws cDaisyXmlError.
  eDaisyXmlLoad load(const std::string& devicePath);

  // The same, reading into `bytes`, whose memory the caller keeps for the next file of a book.
  // With `elementsOnly` the tree holds no text, comment or CDATA nodes: a reader that needs
  // only elements and attributes is spared a node for every line break between elements.
  // Such a tree is read over libxml2's own nodes only: root() gives null for it.
  eDaisyXmlLoad load(const std::string& devicePath, std::string& bytes, bool elementsOnly = false);

  // Parses bytes; throws cDaisyXmlError.
  eDaisyXmlLoad parse(const std::string& bytes, bool elementsOnly = false);

  // The root element; null before a successful load and for a tree of elements only.
  const xmlpp::Element* root() const;

  // The root as libxml2's own node; null before a successful load. Walks over these nodes
  // never make libxml++ wrappers, whose teardown visits every node of a large file.
  const xmlNode* rawRoot() const;

  // The public identifier of the DOCTYPE, read from the document itself; empty when none.
  std::string publicId() const;

  // The encoding that the XML declaration names; empty when it names none.
  std::string declaredEncoding() const;

  // Binds the prefix "ns" to the root's namespace, and with `declaredToo` the prefixes declared
  // on the root under their own names. Under a root without namespace "ns:" steps address
  // elements without one.
  void bindRootNamespace(bool declaredToo);

  // Binds `prefix` to the namespace of `node`, and every namespace in scope at `node` under its
  // own prefix.
  void bindNamespacesOf(const xmlpp::Node* node, const std::string& prefix);

  // The nodes that `path` selects from `from` with the bound prefixes; throws xmlpp::exception
  // for a query that libxml2 refuses.
  xmlpp::NodeSet find(const xmlpp::Node* from, const std::string& path) const;

  // The value of the first node selected: an attribute's value or an element's direct text;
  // empty when nothing is selected.
  std::string firstValue(const xmlpp::Node* from, const std::string& path) const;

  // The child elements of `parent` that one location step selects, in document order, without
  // a query: "ns:name" as find() reads it, any other step as the test *[name()='step'].
  // Queries cost a context each; these run once per element of a large book.
  xmlpp::NodeSet children(const xmlpp::Node* parent, std::string_view step) const;

  // The value of `attribute` on the first child of `step` that carries it, as the query
  // "step/@attribute" gives it; empty when none does.
  std::string childAttribute(const xmlpp::Node* parent, std::string_view step, const char* attribute) const;

private:
  struct cFreeDoc {
    void operator()(xmlDoc* doc) const;
  };
  // The libxml++ view, made on first use; it then owns the document.
  xmlpp::Document* view() const;
  void release();

  xmlDoc* m_doc = nullptr;
  std::unique_ptr<xmlDoc, cFreeDoc> m_owned;  // until the view takes the document
  mutable std::unique_ptr<xmlpp::Document> m_document;
  xmlpp::Node::PrefixNsMap m_namespaces;
  bool m_rootWithoutNamespace = false;
  bool m_elementsOnly = false;  // parsed so: no libxml++ view
};

// The concatenated direct text and CDATA children of an element; for an attribute its value.
// References to entities that the document declares itself add nothing: they are not expanded.
std::string daisy_node_text(const xmlpp::Node* node);

// The element's local name; empty for other nodes.
std::string daisy_element_name(const xmlpp::Node* node);

// The element's name as written, with its prefix (what XPath's name() gives); empty for other
// nodes.
std::string daisy_qualified_name(const xmlpp::Node* node);

// The value of an element's attribute; empty when absent.
std::string daisy_attribute(const xmlpp::Node* node, const char* name);
