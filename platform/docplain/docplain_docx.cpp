// DOCX: the main document part of the package is read as a stream; every paragraph (w:p)
// becomes one run of its text (w:t) so that no word is split at a run or field boundary. The
// footnotes, then the endnotes, follow the body in the order the body refers to them, as a
// book's notes follow its text.
#include "platform/docplain/docplain_internal.h"
#include "platform/xmlext/xml_document_start.h"

#include <libxml/parser.h>
#include <libxml/xmlreader.h>
#include <unzip.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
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

// The relationships of a package or part: (type, target) of each that stays inside the package.
std::vector<std::pair<std::string, std::string>> relationships(unzFile zip, const std::string& relsName)
{
  std::vector<std::pair<std::string, std::string>> found;
  std::string rels;
  if (!readEntry(zip, relsName.c_str(), kMaxRelsSize, rels)) return found;
  std::unique_ptr<xmlDoc, cXmlDocFree> doc(
      xmlReadDocument(rels, "rels.xml", nullptr, kXmlOptions));
  if (!doc) return found;
  for (xmlNode* node = xmlDocGetRootElement(doc.get()) ? xmlDocGetRootElement(doc.get())->children : nullptr; node;
       node = node->next) {
    if (node->type != XML_ELEMENT_NODE || !same(node->name, "Relationship")) continue;
    std::unique_ptr<xmlChar, decltype(xmlFree)> type(xmlGetProp(node, BAD_CAST "Type"), xmlFree);
    std::unique_ptr<xmlChar, decltype(xmlFree)> target(xmlGetProp(node, BAD_CAST "Target"), xmlFree);
    std::unique_ptr<xmlChar, decltype(xmlFree)> mode(xmlGetProp(node, BAD_CAST "TargetMode"), xmlFree);
    if (!type || !target || same(mode.get(), "External")) continue;
    found.emplace_back(reinterpret_cast<const char*>(type.get()), reinterpret_cast<const char*>(target.get()));
  }
  return found;
}

bool endsWith(const std::string& text, const char* suffix)
{
  const size_t length = std::strlen(suffix);
  return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

// The part name a target names from the folder of its source part ("word/"); empty when it
// climbs out of the package.
std::string resolvePart(const std::string& folder, const std::string& target)
{
  std::vector<std::string> segments;
  std::string path = target.empty() || target.front() != '/' ? folder + target : target;
  size_t at = 0;
  while (at <= path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    const std::string segment = path.substr(at, end - at);
    if (segment == "..") {
      if (segments.empty()) return {};
      segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    at = end + 1;
  }
  std::string name;
  for (const std::string& segment : segments) name += (name.empty() ? "" : "/") + segment;
  return name;
}

// The package's main part as its relationships name it; Word's usual name otherwise.
std::string mainPartName(unzFile zip)
{
  for (const auto& [type, target] : relationships(zip, "_rels/.rels")) {
    if (!endsWith(type, "/officeDocument")) continue;
    const std::string name = resolvePart("", target);
    if (!name.empty()) return name;
  }
  return kDefaultPart;
}

struct cNotesParts {
  std::string footnotes;
  std::string endnotes;
};

// The footnotes and endnotes parts as the main part's relationships name them; beside the main
// part under Word's usual names otherwise.
cNotesParts notesPartNames(unzFile zip, const std::string& mainPart)
{
  const size_t slash = mainPart.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : mainPart.substr(0, slash + 1);
  const std::string file = slash == std::string::npos ? mainPart : mainPart.substr(slash + 1);
  cNotesParts parts;
  for (const auto& [type, target] : relationships(zip, folder + "_rels/" + file + ".rels")) {
    if (parts.footnotes.empty() && endsWith(type, "/footnotes")) parts.footnotes = resolvePart(folder, target);
    if (parts.endnotes.empty() && endsWith(type, "/endnotes")) parts.endnotes = resolvePart(folder, target);
  }
  if (parts.footnotes.empty()) parts.footnotes = folder + "footnotes.xml";
  if (parts.endnotes.empty()) parts.endnotes = folder + "endnotes.xml";
  return parts;
}

// The inflated size of a part that may be read; 0 when it is missing or too large.
uint64_t partSize(unzFile zip, const std::string& name)
{
  if (unzLocateFile(zip, name.c_str(), 2) != UNZ_OK) return 0;
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return 0;
  if (info.uncompressed_size > kMaxEntrySize) {
    std::fprintf(stderr, "parseDocx: %s inflates to %llu bytes, refused\n", name.c_str(),
                 static_cast<unsigned long long>(info.uncompressed_size));
    return 0;
  }
  return info.uncompressed_size;
}

// The note ids the body refers to, in the order of their first reference.
struct cNoteRefs {
  std::vector<std::string> footnotes;
  std::vector<std::string> endnotes;
};

// The paragraphs of each note of a notes part by its id.
using tNotes = std::map<std::string, std::vector<std::string>>;

// The part's bytes for the streaming reader.
struct cEntryStream {
  unzFile zip;
  uint64_t read = 0;
  bool failed = false;
  bool started = false;  // the document's first byte has been handed on
  static int readCallback(void* context, char* buffer, int length)
  {
    auto* self = static_cast<cEntryStream*>(context);
    for (;;) {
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
      if (self->started || got == 0) return got;
      // White space and byte-order marks before the declaration are passed over.
      const size_t lead = xmlDocumentStart(buffer, static_cast<size_t>(got));
      if (lead == static_cast<size_t>(got)) continue;
      self->started = true;
      std::memmove(buffer, buffer + lead, static_cast<size_t>(got) - lead);
      return got - static_cast<int>(lead);
    }
  }
  static int closeCallback(void*) { return 0; }
};

struct cParagraph {
  std::string tag;
  std::string text;
};

class cDocxWalker {
public:
  // The body hands its paragraphs to the sink and notes the references in `refs`; a notes part
  // (`notes` given) keeps each note's paragraphs instead. `before` bytes of `total` were read
  // in earlier parts.
  cDocxWalker(xmlTextReader* reader, cRunSink& sink, const cEntryStream& stream, uint64_t before, uint64_t total,
              cNoteRefs* refs, tNotes* notes)
      : m_reader(reader), m_sink(sink), m_stream(stream), m_before(before), m_total(total), m_refs(refs),
        m_notes(notes) {}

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

  std::string wordAttribute(const xmlChar* ns, const char* name)
  {
    std::unique_ptr<xmlChar, decltype(xmlFree)> value(xmlTextReaderGetAttributeNs(m_reader, BAD_CAST name, ns),
                                                      xmlFree);
    return value ? std::string(reinterpret_cast<const char*>(value.get())) : std::string();
  }

  // A note of a notes part: its id is remembered; the separator lines Word draws above the
  // notes (types separator, continuationSeparator, continuationNotice) are skipped.
  void note(const xmlChar* ns, int depth, bool empty)
  {
    m_noteId.clear();
    const std::string type = wordAttribute(ns, "type");
    if (!type.empty() && type != "normal") {
      if (!empty) m_skipDepth = depth;
      return;
    }
    m_noteId = wordAttribute(ns, "id");
  }

  // A note referred to again is read once, where it was first referred to.
  void reference(std::vector<std::string>& ids, std::set<std::string>& seen, const xmlChar* ns)
  {
    const std::string id = wordAttribute(ns, "id");
    if (!id.empty() && seen.insert(id).second) ids.push_back(id);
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
    if (m_notes && (same(name, "footnote") || same(name, "endnote"))) {
      note(ns, depth, empty);
      return true;
    }
    if (m_refs && same(name, "footnoteReference")) reference(m_refs->footnotes, m_seenFootnotes, ns);
    if (m_refs && same(name, "endnoteReference")) reference(m_refs->endnotes, m_seenEndnotes, ns);
    if (m_open.empty()) return true;
    std::string& text = m_open.back().text;
    if (same(name, "t")) {
      m_inText = !empty;
    } else if (same(name, "tab") || same(name, "ptab") || same(name, "br") || same(name, "cr")) {
      text += ' ';
    } else if (same(name, "noBreakHyphen")) {
      text += '-';
    } else if (same(name, "pStyle")) {
      m_open.back().tag = wordAttribute(ns, "val");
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
    if (!m_notes) return m_sink.tagged(paragraph.tag.c_str(), paragraph.text);
    // The blank after the note's number mark is no part of its text.
    const size_t first = paragraph.text.find_first_not_of(' ');
    if (!m_noteId.empty() && first != std::string::npos)
      (*m_notes)[m_noteId].push_back(paragraph.text.substr(first, paragraph.text.find_last_not_of(' ') + 1 - first));
    return true;
  }

  int percent() const
  {
    if (m_total == 0) return -1;
    const uint64_t read = m_before + m_stream.read;
    const uint64_t done = read > m_total ? m_total : read;
    return static_cast<int>(done * 100 / m_total);
  }

  xmlTextReader* m_reader;
  cRunSink& m_sink;
  const cEntryStream& m_stream;
  uint64_t m_before;
  uint64_t m_total;
  cNoteRefs* m_refs;
  tNotes* m_notes;
  std::set<std::string> m_seenFootnotes;
  std::set<std::string> m_seenEndnotes;
  std::string m_noteId;
  // Paragraphs inside text boxes open within a paragraph; each is its own run.
  std::vector<cParagraph> m_open;
  bool m_inText = false;
  int m_skipDepth = -1;
};

// Reads one part through the walker; an eDocplainResult.
int walkPart(unzFile zip, const std::string& part, uint64_t size, cRunSink& sink, uint64_t before, uint64_t total,
             cNoteRefs* refs, tNotes* notes)
{
  if (unzLocateFile(zip, part.c_str(), 2) != UNZ_OK) return eDocplainDamaged;
  if (unzOpenCurrentFile(zip) != UNZ_OK) return eDocplainDamaged;
  cEntryStream stream{zip};
  std::unique_ptr<xmlTextReader, cReaderFree> reader(xmlReaderForIO(
      cEntryStream::readCallback, cEntryStream::closeCallback, &stream, part.c_str(), nullptr, kXmlOptions));
  int result = eDocplainDamaged;
  if (reader) {
    xmlTextReaderSetErrorHandler(reader.get(), quietErrors, nullptr);
    cDocxWalker walker(reader.get(), sink, stream, before, total == 0 ? size : total, refs, notes);
    result = walker.walk();
  }
  reader.reset();
  unzCloseCurrentFile(zip);
  return result;
}

// Hands the paragraphs of the referred notes of one part to the sink, in the order of reference.
// A damaged notes part gives the notes read before the damage: the body is not lost to it.
int readNotes(unzFile zip, const std::string& part, uint64_t size, const std::vector<std::string>& ids,
              cRunSink& sink, uint64_t before, uint64_t total)
{
  if (ids.empty() || size == 0) return eDocplainOk;
  tNotes notes;
  if (walkPart(zip, part, size, sink, before, total, nullptr, &notes) == eDocplainStopped) return eDocplainStopped;
  for (const std::string& id : ids) {
    const auto found = notes.find(id);
    if (found == notes.end()) continue;
    for (const std::string& paragraph : found->second)
      if (!sink.tagged("", paragraph)) return eDocplainStopped;
  }
  return eDocplainOk;
}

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
  const uint64_t bodySize = info.uncompressed_size;
  const cNotesParts notesParts = notesPartNames(zip.get(), part);
  const uint64_t footnotesSize = partSize(zip.get(), notesParts.footnotes);
  const uint64_t endnotesSize = partSize(zip.get(), notesParts.endnotes);
  const uint64_t total = bodySize + footnotesSize + endnotesSize;

  xmlInitParser();
  cNoteRefs refs;
  const int result = walkPart(zip.get(), part, bodySize, sink, 0, total, &refs, nullptr);
  if (result != eDocplainOk) return result;
  const int footnotes =
      readNotes(zip.get(), notesParts.footnotes, footnotesSize, refs.footnotes, sink, bodySize, total);
  if (footnotes != eDocplainOk) return footnotes;
  return readNotes(zip.get(), notesParts.endnotes, endnotesSize, refs.endnotes, sink, bodySize + footnotesSize,
                   total);
}

}  // namespace docplain
