#include "documents/EPUB/EPUB_Parser.h"

#include "app/text/hex_digit.h"
#include "documents/ODT/cDocZipArchive.h"
#include "documents/sax/cSaxTextHandler.h"
#include "platform/xmlext/cLineDomParser.h"

#include <libxml++/libxml++.h>

#include <algorithm>
#include <iostream>
#include <sstream>
#include <unordered_map>
#include <vector>

namespace {

constexpr const char* kContainer = "META-INF/container.xml";
constexpr const char* kXhtmlType = "application/xhtml+xml";

// Elements are matched by local name whatever their prefix, so that a package written with
// "opf:" prefixes (or without the namespace at all) reads like any other.
std::vector<xmlpp::Element*> childElements(const xmlpp::Node* parent, const char* localName)
{
  std::vector<xmlpp::Element*> found;
  if (parent == nullptr) return found;
  for (xmlpp::Node* child : parent->get_children()) {
    auto* element = dynamic_cast<xmlpp::Element*>(child);
    if (element != nullptr && element->get_name() == localName) found.push_back(element);
  }
  return found;
}

xmlpp::Element* firstChild(const xmlpp::Node* parent, const char* localName)
{
  const std::vector<xmlpp::Element*> found = childElements(parent, localName);
  return found.empty() ? nullptr : found.front();
}

std::string attribute(const xmlpp::Element* element, const char* name)
{
  return element == nullptr ? std::string() : std::string(element->get_attribute_value(name));
}

// The root element of an XML entry; null when it does not parse (the reason in `error`).
xmlpp::Element* parseRoot(cLineDomParser& parser, const std::string& bytes, std::string& error)
{
  std::istringstream stream(bytes);
  try {
    if (!parser.parse_stream_lines(stream, nullptr, nullptr)) {
      error = "parse abandoned";
      return nullptr;
    }
  } catch (const xmlpp::exception& e) {
    error = e.what();
    return nullptr;
  }
  xmlpp::Document* document = parser.get_document();
  return document == nullptr ? nullptr : document->get_root_node();
}

}  // namespace

bool epub_chapter_entry(std::string_view opfFolder, std::string_view href, std::string& entry)
{
  entry.clear();
  href = href.substr(0, href.find_first_of("#?"));
  const size_t colon = href.find(':');
  if (colon != std::string_view::npos && href.find('/') > colon) return false;  // a scheme
  std::string decoded;
  for (size_t i = 0; i < href.size(); ++i) {
    if (href[i] == '%' && i + 2 < href.size() && hex_digit_value(href[i + 1]) >= 0 && hex_digit_value(href[i + 2]) >= 0) {
      decoded += static_cast<char>(hex_digit_value(href[i + 1]) * 16 + hex_digit_value(href[i + 2]));
      i += 2;
    } else {
      decoded += href[i];
    }
  }
  if (decoded.empty()) return false;
  // An href that begins with "/" is taken from the archive's root.
  const std::string joined = decoded.front() == '/' ? decoded : std::string(opfFolder) + decoded;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= joined.size()) {
    size_t end = joined.find('/', start);
    if (end == std::string::npos) end = joined.size();
    const std::string part = joined.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  for (const std::string& part : parts) entry += (entry.empty() ? "" : "/") + part;
  return !entry.empty();
}

EPUB_Parser::EPUB_Parser(std::string sourcePath, std::string dbPath, ConvProgressCallback callback, void* context)
    : m_sourcePath(std::move(sourcePath)), m_dbPath(std::move(dbPath)), m_callback(callback), m_context(context)
{
}

bool EPUB_Parser::reportProgress(uint64_t done, uint64_t total)
{
  if (m_callback == nullptr) return true;
  const int percent = total == 0 ? 100 : static_cast<int>(std::min<uint64_t>(100, done * 100 / total));
  if (percent == m_lastPercent) return true;
  m_lastPercent = percent;
  return m_callback(percent, m_context) == 0;
}

EPUB_Parser::eResult EPUB_Parser::fail(std::string text)
{
  m_error = std::move(text);
  std::cout << m_error << std::endl;
  return eBroken;
}

EPUB_Parser::eResult EPUB_Parser::run()
{
  m_error.clear();
  cDocZipArchive archive;
  if (!archive.open(m_sourcePath)) return fail("ERROR: Can not open file " + m_sourcePath);
  std::string bytes;
  if (!archive.read(kContainer, bytes)) return fail(std::string(kContainer) + " not found in " + m_sourcePath);

  std::string error;
  cLineDomParser containerParser;
  const xmlpp::Element* container = parseRoot(containerParser, bytes, error);
  if (container == nullptr) return fail("Parse error " + error + " in " + kContainer + " in " + m_sourcePath);
  const xmlpp::Element* rootfile = firstChild(firstChild(container, "rootfiles"), "rootfile");
  if (container->get_name() != "container" || rootfile == nullptr)
    return fail(std::string("rootfile element not found in ") + kContainer + " in " + m_sourcePath);
  const std::string fullPath = attribute(rootfile, "full-path");
  if (fullPath.empty())
    return fail(std::string("full-path attribute empty or not found in <rootfile> ") + kContainer + " in " +
                m_sourcePath);
  const size_t slash = fullPath.rfind('/');
  const std::string opfFolder = slash == std::string::npos ? std::string() : fullPath.substr(0, slash + 1);

  if (!archive.read(fullPath, bytes)) return fail(fullPath + " not found in " + m_sourcePath);
  cLineDomParser packageParser;
  const xmlpp::Element* package = parseRoot(packageParser, bytes, error);
  if (package == nullptr) return fail("Parse error " + error + " in " + fullPath + " in " + m_sourcePath);

  // The manifest item of each spine entry, found by id (the first item of an id counts);
  // "linear" plays no part.
  std::unordered_map<std::string, const xmlpp::Element*> items;
  for (const xmlpp::Element* item : childElements(firstChild(package, "manifest"), "item"))
    items.emplace(attribute(item, "id"), item);
  std::vector<std::string> chapters;
  for (const xmlpp::Element* itemref : childElements(firstChild(package, "spine"), "itemref")) {
    const auto found = items.find(attribute(itemref, "idref"));
    if (found == items.end()) continue;
    std::string entry;
    if (attribute(found->second, "media-type") == kXhtmlType &&
        epub_chapter_entry(opfFolder, attribute(found->second, "href"), entry))
      chapters.push_back(entry);
  }
  if (chapters.empty()) return fail("Playlist empty for " + m_sourcePath);

  // Progress follows the chapters' bytes, as the archive records them (a missing chapter
  // fails below), so that one long chapter among short ones weighs what it costs.
  std::vector<uint64_t> chapterBytes(chapters.size(), 0);
  uint64_t totalBytes = 0;
  for (size_t i = 0; i < chapters.size(); ++i) {
    archive.recordedSize(chapters[i], chapterBytes[i]);
    chapterBytes[i] = std::min<uint64_t>(chapterBytes[i], cDocZipArchive::kMaxEntrySize);
    totalBytes += chapterBytes[i];
  }

  XHTML_ContentHandler handler;
  if (!handler.open(m_dbPath)) {
    std::cerr << "EPUB_Parser::run: cannot create " << m_dbPath << "\n";
    m_error = "Не могу создать файл конвертации";
    return eNoDatabase;
  }
  uint64_t doneBytes = 0;
  if (!reportProgress(0, totalBytes)) return handler.finish(eSaxStopped) == eSaxStopped ? eStopped : eNoDatabase;
  // A chapter that is missing or does not parse costs only itself: the rows it gave before its
  // error stay, and the book goes on with the next chapter.
  std::string firstFailure;
  for (size_t i = 0; i < chapters.size(); ++i) {
    const std::string& chapter = chapters[i];
    std::string failure;
    if (!archive.read(chapter, bytes)) {
      failure = "Content file not found in " + m_sourcePath + ": " + chapter;
    } else {
      std::istringstream stream(std::move(bytes));
      const bool parsed = cSaxDocumentParser::parse(stream, handler, error);
      if (handler.stopped() || handler.failed()) break;
      if (!parsed) {
        handler.closeBrokenDocument();
        failure = "Parse error " + error + " in " + chapter + " in " + m_sourcePath;
      }
    }
    if (!failure.empty()) {
      std::cout << "EPUB_Parser::run: chapter skipped: " << failure << std::endl;
      if (firstFailure.empty()) firstFailure = std::move(failure);
    }
    doneBytes += chapterBytes[i];
    if (!reportProgress(doneBytes, totalBytes)) return handler.finish(eSaxStopped) == eSaxStopped ? eStopped : eNoDatabase;
  }
  if (handler.stopped() || handler.failed())
    return handler.finish(eSaxDone) == eSaxStopped ? eStopped : eNoDatabase;
  // Only a book whose every readable word was lost to broken chapters is a failure.
  if (!firstFailure.empty() && !handler.hasRows()) {
    handler.abandon();
    return fail(firstFailure);
  }
  // The pages are built inside the still open transaction, so that they commit with the rows.
  if (!handler.database().paginate(nullptr, nullptr, true)) {
    handler.abandon();
    m_error = "pagination failed for " + m_sourcePath;
    return eNoDatabase;
  }
  return handler.finish(eSaxDone) == eSaxDone ? eDone : eNoDatabase;
}
