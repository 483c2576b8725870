// The small tag scanner of the EPUB conversion: the container description and the package are
// read as a stream of tags, each looked at by its element's local name and its attributes,
// without a document tree.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class cXmlTagReader {
public:
  // Called with each tag from "<" to ">"; returns false to stop the reading.
  using TagFn = std::function<bool(std::string_view tag)>;

  explicit cXmlTagReader(TagFn onTag) : m_onTag(std::move(onTag)) {}

  // False once a tag asked to stop.
  bool feed(const char* bytes, size_t size);

private:
  TagFn m_onTag;
  std::string m_tag;
  bool m_inTag = false;
  bool m_stopped = false;
};

// The element's name without its namespace prefix ("opf:item" is "item"); empty for
// declarations and comments.
std::string_view xml_tag_local_name(std::string_view tag);

// Whether the tag closes an element ("</spine>").
bool xml_tag_is_closing(std::string_view tag);

// The value of the attribute named exactly `name`, with its entities decoded; attributes are
// read in order from the element's name on, quoted either way, with blanks around "=".
bool xml_tag_attribute(std::string_view tag, std::string_view name, std::string& value);
