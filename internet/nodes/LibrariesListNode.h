// The user's online libraries: the OPML list behind the catalogue's libraries link, one child
// per OPDS library. The node writes itself into one text and reads itself back, so that the
// navigator can offer the stored list when the catalogue cannot be reached.
#pragma once

#include "internet/menu/VoiceMenuNode.h"
#include "internet/nodes/TextTriple.h"

#include <libxml/tree.h>

#include <string>
#include <vector>

// Makes the root of a DAISY Online library from its Windows-1251 title and its server URL, or
// null when the library has no stored log-on. Its class lives above this library, which installs
// it at start-up; without one such libraries make no child.
using DaisyOnlineLibraryMaker = VoiceMenuNode* (*)(const std::string& title1251, const std::string& serverUrl);
void setDaisyOnlineLibraryMaker(DaisyOnlineLibraryMaker maker);

class LibrariesListNode : public VoiceMenuNode {
public:
  // `source` is an "http:" or "https:" URL (scheme in lower case), else a device path.
  LibrariesListNode(const std::string& title, const std::string& source);
  ~LibrariesListNode() override;

  void createChildren() override;
  void removeChildren() override;
  void sayEmpty() override;
  VoiceMenuNodeKind nodeKind() override;

  // Reads the OPML from the source into the library list.
  static bool loadLibraries(LibrariesListNode* node, const std::string& source);
  // The direct outlines of the body, each a library of title, server URL and type (UTF-8).
  static bool parseLibraries(LibrariesListNode* node, xmlDocPtr document);
  static void deleteLibraries(LibrariesListNode* node);

  // Four fields joined by ":": source, library list, title, spoken label, each level escaped
  // for its separator with "%"; restore gives false for a text that does not read back.
  static std::string serialize(const LibrariesListNode* node);
  static bool restore(LibrariesListNode* node, const std::string& text);

  const std::vector<TextTriple>& libraries() const { return m_libraries; }
  const std::string& source() const { return m_source; }

private:
  std::vector<TextTriple> m_libraries;  // title, server URL, type
  std::string m_source;
};
