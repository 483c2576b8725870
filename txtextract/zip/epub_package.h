// What the EPUB conversion reads from a book's XML: the package path from the container
// description, and from the package the reading order of its text documents as entry names.
#pragma once

#include "txtextract/zip/xml_tag.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Collects the first rootfile's "full-path" from the container description, fed in blocks.
class cEpubContainer {
public:
  cEpubContainer();
  cEpubContainer(const cEpubContainer&) = delete;
  cEpubContainer& operator=(const cEpubContainer&) = delete;

  // False once the first rootfile was seen.
  bool feed(const char* bytes, size_t size) { return m_reader.feed(bytes, size); }
  // Empty when the description names no package.
  const std::string& packagePath() const { return m_packagePath; }

private:
  cXmlTagReader m_reader;
  std::string m_packagePath;
};

// Collects the manifest's XHTML and SMIL items and the spine, fed the package in blocks.
class cEpubPackage {
public:
  explicit cEpubPackage(std::string packagePath);
  cEpubPackage(const cEpubPackage&) = delete;
  cEpubPackage& operator=(const cEpubPackage&) = delete;

  // False once the package is found broken: an item without a media type, an XHTML item
  // without its id or href, a spine item without its idref.
  bool feed(const char* bytes, size_t size) { return m_reader.feed(bytes, size); }
  bool broken() const { return m_broken; }

  // The entry names of the spine's text documents in reading order; a spine item without an
  // XHTML or SMIL item is left out, and so is one whose href leaves the archive's root.
  std::vector<std::string> readingList() const;

private:
  bool onTag(std::string_view tag);

  cXmlTagReader m_reader;
  std::string m_packagePath;
  bool m_broken = false;
  bool m_inManifest = false;
  bool m_inSpine = false;
  std::unordered_map<std::string, std::string> m_hrefById;
  std::vector<std::string> m_spine;
};

// The entry name of an href of the package at `packagePath`: its fragment cut, its
// percent-escapes decoded, joined to the package's folder with "." and ".." resolved. Empty
// when it leaves the archive's root or names a scheme.
std::string epub_entry_name(std::string_view packagePath, std::string_view href);
