// DOCX: the main document part of the package is read as a stream; every paragraph (w:p)
// becomes one run of its text (w:t) so that no word is split at a run or field boundary.
#include "platform/docplain/docplain_internal.h"

#include <libxml/parser.h>
#include <libxml/xmlreader.h>
#include <unzip.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace docplain {
namespace {

constexpr const char* kWordMain = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* kWordStrict = "http://purl.oclc.org/ooxml/wordprocessingml/main";
constexpr const char* kMarkupCompat = "http://schemas.openxmlformats.org/markup-compatibility/2006";
constexpr const char* kDefaultPart = "word/document.xml";
constexpr uLong kMaxRelsSize = 1u << 20;
constexpr int kXmlOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

struct cZipCloser {
  void operator()(void* zip) const { unzClose(zip); }
};
using tZip = std::unique_ptr<void, cZipCloser>;

struct cReaderFree {
  void operator()(xmlTextReader* reader) const { xmlFreeTextReader(reader); }
};

void quietErrors(void*, const char*, xmlParserSeverities, xmlTextReaderLocatorPtr) {}

bool same(const xmlChar* a, const char* b) { return a && std::strcmp(reinterpret_cast<const char*>(a), b) == 0; }

// The whole of a small entry; false when it is missing, too large or unreadable.
bool readEntry(unzFile zip, const char* name, uLong maxSize, std::string& out)
{
  if (unzLocateFile(zip, name, 2) != UNZ_OK) return false;
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  if (info.uncompressed_size > maxSize) return false;
  if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
  out.assign(static_cast<size_t>(info.uncompressed_size), '\0');
  int got = out.empty() ? 0 : unzReadCurrentFile(zip, out.data(), static_cast<unsigned>(out.size()));
  const bool ok = unzCloseCurrentFile(zip) == UNZ_OK && got == static_cast<int>(out.size());
  return ok;
}

// The package's main part as its relationships name it; Word's usual name otherwise.
std::string mainPartName(unzFile zip)
{
  std::string rels;
  if (!readEntry(zip, "_rels/.rels", kMaxRelsSize, rels)) return kDefaultPart;
  std::unique_ptr<xmlDoc, cXmlDocFree> doc(
      xmlReadMemory(rels.data(), static_cast<int>(rels.size()), "rels.xml", nullptr, kXmlOptions));
  if (!doc) return kDefaultPart;
  for (xmlNode* node = xmlDocGetRootElement(doc.get()) ? xmlDocGetRootElement(doc.get())->children : nullptr; node;
       node = node->next) {
    if (node->type != XML_ELEMENT_NODE || !same(node->name, "Relationship")) continue;
    std::unique_ptr<xmlChar, decltype(xmlFree)> type(xmlGetProp(node, BAD_CAST "Type"), xmlFree);
    std::unique_ptr<xmlChar, decltype(xmlFree)> target(xmlGetProp(node, BAD_CAST "Target"), xmlFree);
    if (!type || !target) continue;
    const std::string typeText(reinterpret_cast<const char*>(type.get()));
    const std::string suffix = "/officeDocument";
    if (typeText.size() < suffix.size() || typeText.compare(typeText.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    std::string name(reinterpret_cast<const char*>(target.get()));
    while (!name.empty() && name.front() == '/') name.erase(0, 1);
    if (!name.empty()) return name;
  }
  return kDefaultPart;
}

// The part's bytes for the streaming reader.
struct cEntryStream {
  unzFile zip;
  uint64_t read = 0;
  bool failed = false;
  static int readCallback(void* context, char* buffer, int length)
  {
    auto* self = static_cast<cEntryStream*>(context);
    const int got = unzReadCurrentFile(self->zip, buffer, static_cast<unsigned>(length));
    if (got < 0) {
      self->failed = true;
      return -1;
    }
    self->read += static_cast<uint64_t>(got);
    if (self->read > kMaxEntrySize) {
      self->failed = true;
      return -1;
    }
    return got;
  }
  static int closeCallback(void*) { return 0; }
};

struct cParagraph {
  std::string tag;
  std::string text;
};

class cDocxWalker {
public:
  cDocxWalker(xmlTextReader* reader, cRunSink& sink, const cEntryStream& stream, uint64_t total)
      : m_reader(reader), m_sink(sink), m_stream(stream), m_total(total) {}

  // An eDocplainResult.
  int walk()
  {
    int status = 0;
    while ((status = xmlTextReaderRead(m_reader)) == 1) {
      if (!node()) return eDocplainStopped;
    }
    if (m_sink.stopped()) return eDocplainStopped;
    return status == 0 && !m_stream.failed ? eDocplainOk : eDocplainDamaged;
  }

private:
  static bool isWord(const xmlChar* ns) { return same(ns, kWordMain) || same(ns, kWordStrict); }

  // False when the caller asked to stop.
  bool node()
  {
    const int type = xmlTextReaderNodeType(m_reader);
    const int depth = xmlTextReaderDepth(m_reader);
    if (m_skipDepth >= 0) {
      if (type == XML_READER_TYPE_END_ELEMENT && depth == m_skipDepth) m_skipDepth = -1;
      return true;
    }
    switch (type) {
      case XML_READER_TYPE_ELEMENT: return element(depth);
      case XML_READER_TYPE_END_ELEMENT: return endElement();
      case XML_READER_TYPE_TEXT:
      case XML_READER_TYPE_CDATA:
      case XML_READER_TYPE_WHITESPACE:
      case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
        if (m_inText && !m_open.empty()) {
          const xmlChar* value = xmlTextReaderConstValue(m_reader);
          if (value) m_open.back().text += reinterpret_cast<const char*>(value);
        }
        return true;
      default: return true;
    }
  }

  bool element(int depth)
  {
    const xmlChar* ns = xmlTextReaderConstNamespaceUri(m_reader);
    const xmlChar* name = xmlTextReaderConstLocalName(m_reader);
    const bool empty = xmlTextReaderIsEmptyElement(m_reader) == 1;
    // The fallback repeats the chosen content (a text box drawn twice) for older readers.
    if (same(ns, kMarkupCompat) && same(name, "Fallback")) {
      if (!empty) m_skipDepth = depth;
      return true;
    }
    if (!isWord(ns)) return true;
    if (same(name, "p")) {
      if (!empty) m_open.push_back(cParagraph{});
      return true;
    }
    if (m_open.empty()) return true;
    std::string& text = m_open.back().text;
    if (same(name, "t")) {
      m_inText = !empty;
    } else if (same(name, "tab") || same(name, "ptab") || same(name, "br") || same(name, "cr")) {
      text += ' ';
    } else if (same(name, "noBreakHyphen")) {
      text += '-';
    } else if (same(name, "pStyle")) {
      std::unique_ptr<xmlChar, decltype(xmlFree)> value(xmlTextReaderGetAttributeNs(m_reader, BAD_CAST "val", ns),
                                                        xmlFree);
      if (value) m_open.back().tag = reinterpret_cast<const char*>(value.get());
    }
    return true;
  }

  bool endElement()
  {
    const xmlChar* ns = xmlTextReaderConstNamespaceUri(m_reader);
    const xmlChar* name = xmlTextReaderConstLocalName(m_reader);
    if (!isWord(ns)) return true;
    if (same(name, "t")) {
      m_inText = false;
      return true;
    }
    if (!same(name, "p") || m_open.empty()) return true;
    cParagraph paragraph = std::move(m_open.back());
    m_open.pop_back();
    if (m_sink.cancelled(percent())) return false;
    if (paragraph.text.empty()) return true;
    return m_sink.tagged(paragraph.tag.c_str(), paragraph.text);
  }

  int percent() const
  {
    if (m_total == 0) return -1;
    const uint64_t done = m_stream.read > m_total ? m_total : m_stream.read;
    return static_cast<int>(done * 100 / m_total);
  }

  xmlTextReader* m_reader;
  cRunSink& m_sink;
  const cEntryStream& m_stream;
  uint64_t m_total;
  // Paragraphs inside text boxes open within a paragraph; each is its own run.
  std::vector<cParagraph> m_open;
  bool m_inText = false;
  int m_skipDepth = -1;
};

}  // namespace

int parseDocx(const std::string& hostPath, cRunSink& sink)
{
  {
    std::FILE* probe = std::fopen(hostPath.c_str(), "rb");
    if (!probe) return eDocplainCannotOpen;
    std::fclose(probe);
  }
  tZip zip(unzOpen64(hostPath.c_str()));
  if (!zip) return eDocplainDamaged;
  const std::string part = mainPartName(zip.get());
  if (unzLocateFile(zip.get(), part.c_str(), 2) != UNZ_OK) return eDocplainDamaged;
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(zip.get(), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return eDocplainDamaged;
  if (info.uncompressed_size > kMaxEntrySize) {
    std::fprintf(stderr, "parseDocx: %s inflates to %llu bytes, refused\n", part.c_str(),
                 static_cast<unsigned long long>(info.uncompressed_size));
    return eDocplainDamaged;
  }
  if (unzOpenCurrentFile(zip.get()) != UNZ_OK) return eDocplainDamaged;

  xmlInitParser();
  cEntryStream stream{zip.get()};
  std::unique_ptr<xmlTextReader, cReaderFree> reader(xmlReaderForIO(
      cEntryStream::readCallback, cEntryStream::closeCallback, &stream, "document.xml", nullptr, kXmlOptions));
  int result = eDocplainDamaged;
  if (reader) {
    xmlTextReaderSetErrorHandler(reader.get(), quietErrors, nullptr);
    cDocxWalker walker(reader.get(), sink, stream, info.uncompressed_size);
    result = walker.walk();
  }
  reader.reset();
  unzCloseCurrentFile(zip.get());
  return result;
}

}  // namespace docplain
