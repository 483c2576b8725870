// A parsed XML text for tests to look into by XPath: the texts of elements, the values of
// attributes, and element names, each as a list in document order.
#pragma once

#include <libxml++/libxml++.h>

#include <memory>
#include <string>
#include <vector>

class cXmlView {
public:
  // Parses the text; ok() tells whether it was well-formed.
  explicit cXmlView(const std::string& text)
  {
    try {
      m_parser.parse_memory(text);
      m_ok = true;
    } catch (const std::exception&) {
      m_ok = false;
    }
  }

  bool ok() const { return m_ok; }

  // The text of each element found (text children joined), or the value of each attribute.
  std::vector<std::string> strings(const std::string& xpath)
  {
    std::vector<std::string> out;
    if (!m_ok) return out;
    for (const xmlpp::Node* node : m_parser.get_document()->get_root_node()->find(xpath)) {
      if (const auto* attribute = dynamic_cast<const xmlpp::Attribute*>(node)) {
        out.push_back(attribute->get_value());
        continue;
      }
      std::string text;
      for (const xmlpp::Node* child : node->get_children()) {
        if (const auto* content = dynamic_cast<const xmlpp::TextNode*>(child)) text += content->get_content();
      }
      out.push_back(text);
    }
    return out;
  }

  // The only string of the path, "<none>" or "<many>" otherwise.
  std::string string(const std::string& xpath)
  {
    const std::vector<std::string> found = strings(xpath);
    if (found.empty()) return "<none>";
    return found.size() == 1 ? found[0] : "<many>";
  }

  // The names of the nodes found.
  std::vector<std::string> names(const std::string& xpath)
  {
    std::vector<std::string> out;
    if (!m_ok) return out;
    for (const xmlpp::Node* node : m_parser.get_document()->get_root_node()->find(xpath)) out.push_back(node->get_name());
    return out;
  }

private:
  xmlpp::DomParser m_parser;
  bool m_ok = false;
};
