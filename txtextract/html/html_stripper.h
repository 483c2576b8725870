// The streaming tag stripper of the HTML and XHTML conversion: fed the document's bytes in
// blocks, it gives the Windows-1251 text of its body. It keeps no tree: a tag of at most 255
// characters, an entity of at most 10 and a few flags, whatever the document's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class cHtmlStripper {
public:
  // With `xml` the document is XML, whose bytes are UTF-8 until a declaration says otherwise;
  // a page's are passed on as they are.
  explicit cHtmlStripper(bool xml = false) : m_encoding(xml ? eUtf8 : eUndeclared) {}

  // Appends the text that the bytes complete to `out`.
  void feed(const char* bytes, size_t size, std::string& out);
  // At the end of the document: a "<" or "&" still waiting is written as it stands.
  void finish(std::string& out);

private:
  void onByteInTag(unsigned char c, std::string& out);
  void onByteOutside(unsigned char c, std::string& out);
  void onTagClosed(std::string& out);
  void onEntityClosed(std::string& out);
  void writeEntityAsText(std::string& out);
  void textByte(unsigned char c, std::string& out);
  void decodeUtf8(unsigned char c, std::string& out);

  enum eEncoding { eUndeclared, eUtf8, eCp1251 };

  eEncoding m_encoding;
  std::string m_tag;
  std::string m_entity;
  bool m_inTag = false;
  bool m_inEntity = false;
  bool m_inBody = false;
  bool m_skip = false;
  uint32_t m_code = 0;
  int m_expected = 0;
};
