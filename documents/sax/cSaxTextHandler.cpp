#include "documents/sax/cSaxTextHandler.h"

#include "documents/convrows/conv_rows.h"
#include "documents/front/doc_types.h"
#include "documents/sax/cEntityTolerantStreamBuf.h"
#include "documents/sax/xhtml_entities.h"
#include "documents/tokenizer/ru_sent_tokenize.h"
#include "platform/xmlext/xml_document_start.h"
#include "storage/sqlite/KompexSQLiteStatement.h"

#include <algorithm>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <utility>

namespace {

// The handlers' rule: trimmed emptiness, trimmed text stored, counter advanced before use.
constexpr sEmitRule kSaxRule{sEmitRule::eEmptyTrimmed, true, true};

// Equal but for the case of ASCII letters.
bool named(const std::string& localName, const char* name)
{
  const size_t length = std::char_traits<char>::length(name);
  if (localName.size() != length) return false;
  for (size_t i = 0; i < length; ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(localName[i]) != lower(name[i])) return false;
  }
  return true;
}

bool isBlock(const std::string& localName)
{
  for (const char* name : {"div", "li", "dd", "blockquote", "pre"})
    if (named(localName, name)) return true;
  return false;
}

// XHTML's h1 to h6 and ODT's text:h.
bool isHeading(const std::string& localName)
{
  if (named(localName, "h")) return true;
  return localName.size() == 2 && (localName[0] == 'h' || localName[0] == 'H') && localName[1] >= '1' &&
         localName[1] <= '6';
}

// Whether a whitespace-separated attribute value holds one of the tokens.
bool hasToken(const std::string& value, std::initializer_list<const char*> tokens)
{
  size_t start = 0;
  while (start < value.size()) {
    const size_t end = std::min(value.find_first_of(" \t\r\n", start), value.size());
    if (end > start) {
      const std::string token = value.substr(start, end - start);
      for (const char* wanted : tokens)
        if (named(token, wanted)) return true;
    }
    start = end + 1;
  }
  return false;
}

// A link that only points at a note: FictionBook's type="note", EPUB 3's epub:type="noteref"
// and the ARIA role doc-noteref, or in EPUB 2 books, which have neither, the classes pandoc and
// InDesign mark their note references with. A note's link back to its reference (backlink,
// doc-backlink; pandoc writes an arrow there) is no text of the note either.
bool isNoteReference(const cSaxAttributes& attributes)
{
  for (int i = 0; i < attributes.getLength(); ++i) {
    const std::string& name = attributes.getLocalName(i);
    const std::string& value = attributes.getValue(i);
    if (named(name, "type")) {
      if (attributes.getURI(i).empty() && hasToken(value, {"note"})) return true;
      if (hasToken(value, {"noteref", "backlink"})) return true;
    } else if (named(name, "role")) {
      if (hasToken(value, {"doc-noteref", "doc-backlink"})) return true;
    } else if (named(name, "class")) {
      if (hasToken(value, {"footnote-ref", "footnote-back", "_idFootnoteLink", "_idFootnoteAnchor"})) return true;
    }
  }
  return false;
}

// Single-byte code pages that POCO does not know, their tables taken from iconv. FictionBook
// files in the wild name KOI8-R and the DOS code page as well as Windows-1251.
const std::vector<sSaxEncoding>& knownEncodings()
{
  static const std::vector<sSaxEncoding> encodings = [] {
    const struct {
      const char* name;
      std::vector<std::string> spellings;
    } pages[] = {
        {"KOI8-R", {"koi8-r", "KOI8-R", "Koi8-r"}},
        {"CP866", {"cp866", "CP866", "ibm866", "IBM866"}},
        {"ISO-8859-5", {"iso-8859-5", "ISO-8859-5"}},
    };
    std::vector<sSaxEncoding> tables;
    for (const auto& page : pages) {
      sSaxEncoding& encoding = tables.emplace_back();
      encoding.canonicalName = page.name;
      encoding.names = page.spellings;
      byte_code_points(page.name, encoding.codePoints);
    }
    return tables;
  }();
  return encodings;
}

}  // namespace

cSaxTextHandler::cSaxTextHandler(int32_t counterStart, bool blockParagraphs)
    : m_blockParagraphs(blockParagraphs), m_counterStart(counterStart), m_counter(counterStart)
{
}

cSaxTextHandler::~cSaxTextHandler()
{
  // An unfinished conversion (an exception passed through) leaves nothing committed.
  if (m_inTransaction && m_db.isOpen()) {
    try {
      m_db.statement()->ExecuteSql("ROLLBACK;");
    } catch (...) {
    }
  }
}

bool cSaxTextHandler::open(const std::string& dbPath)
{
  if (!m_db.create(dbPath)) return false;
  m_db.statement()->BeginTransaction();
  m_inTransaction = true;
  return true;
}

eSaxConvResult cSaxTextHandler::finish(eSaxConvResult wanted)
{
  if (!m_inTransaction) return wanted;
  eSaxConvResult result = wanted;
  if (m_stopped) result = eSaxStopped;
  else if (m_failed) result = eSaxDbFailed;
  m_inTransaction = false;
  if (result == eSaxStopped || result == eSaxDbFailed) {
    m_db.statement()->ExecuteSql("ROLLBACK;");
  } else {
    m_db.statement()->CommitTransaction();
  }
  m_db.close();
  return result;
}

void cSaxTextHandler::abandon()
{
  if (m_inTransaction) {
    m_inTransaction = false;
    m_db.statement()->ExecuteSql("ROLLBACK;");
  }
  m_db.close();
}

void cSaxTextHandler::startElement(const std::string&, const std::string& localName,
                                   const std::string&, const cSaxAttributes& attributes)
{
  if (ignoring()) return;
  if (named(localName, "a")) {
    const bool noteReference = isNoteReference(attributes);
    m_links.push_back(noteReference);
    if (noteReference) ++m_noteRefs;
  } else if (named(localName, "note-citation")) {
    ++m_noteRefs;
  } else if (named(localName, "note") || named(localName, "annotation")) {
    // A note inside a paragraph is read after it, so that the sentence it stands in stays whole.
    if (m_paragraphDepth > 0) {
      m_notes.emplace_back(sOuterParagraph{std::move(m_paragraph), m_paragraphDepth});
      m_paragraph.clear();
      m_paragraphDepth = 0;
      m_inParagraph = false;
      ++m_heldParagraphs;
    } else {
      m_notes.emplace_back(std::nullopt);
    }
  } else if (m_blockParagraphs && isBlock(localName)) {
    storeBlockText();
    m_blocks.push_back(false);
  } else if (m_blockParagraphs && isHeading(localName)) {
    ++m_headingDepth;
  } else if (named(localName, "p")) {
    enterParagraphLike();
    // A paragraph inside a paragraph (an ODT footnote or comment) would otherwise swallow the
    // text around it: what came before is stored first, what follows becomes a paragraph too.
    if (m_paragraphDepth > 0) storeParagraph();
    ++m_paragraphDepth;
    m_inParagraph = true;
    m_paragraph.clear();
  } else if (named(localName, "v")) {
    enterParagraphLike();
    m_inVerse = true;
    m_verse.clear();
  } else if (named(localName, "section")) {
    ++m_sections;
    ++m_depth;
  } else if (named(localName, "text-author")) {
    enterParagraphLike();
    m_inAuthor = true;
    m_author.clear();
  } else if (named(localName, "s") || named(localName, "tab") || named(localName, "line-break") ||
             named(localName, "br")) {
    // A space, tab or line break written as an element still parts the words around it.
    characters(" ", 0, 1);
  }
}

void cSaxTextHandler::endElement(const std::string&, const std::string& localName,
                                 const std::string&)
{
  if (ignoring()) return;
  if (named(localName, "a")) {
    if (!m_links.empty()) {
      if (m_links.back()) --m_noteRefs;
      m_links.pop_back();
    }
  } else if (named(localName, "note-citation")) {
    if (m_noteRefs > 0) --m_noteRefs;
  } else if (named(localName, "note") || named(localName, "annotation")) {
    if (!m_notes.empty()) {
      if (m_notes.back()) {
        // A paragraph left open inside the note (not well-formed) still counts as the note's.
        if (m_paragraphDepth > 0) storeParagraph();
        m_paragraph = std::move(m_notes.back()->text);
        m_paragraphDepth = m_notes.back()->depth;
        m_inParagraph = true;
        --m_heldParagraphs;
      }
      m_notes.pop_back();
    }
  } else if (m_blockParagraphs && isBlock(localName)) {
    storeBlockText();
    if (!m_blocks.empty()) m_blocks.pop_back();
  } else if (m_blockParagraphs && isHeading(localName)) {
    if (m_headingDepth > 0) --m_headingDepth;
  } else if (named(localName, "p")) {
    storeParagraph();
    if (m_paragraphDepth > 0) --m_paragraphDepth;
    m_inParagraph = m_paragraphDepth > 0;
    if (!m_inParagraph && m_heldParagraphs == 0) storeNoteTexts();
  } else if (named(localName, "v")) {
    storeLine(m_verse);
    m_inVerse = false;
  } else if (named(localName, "section")) {
    --m_depth;
  } else if (named(localName, "text-author")) {
    storeLine(m_author);
    m_inAuthor = false;
  }
}

void cSaxTextHandler::characters(const char ch[], int start, int length)
{
  if (ignoring() || m_noteRefs > 0 || length <= 0) return;
  if (m_inParagraph) m_paragraph.append(ch + start, static_cast<size_t>(length));
  if (m_inVerse) m_verse.append(ch + start, static_cast<size_t>(length));
  if (m_inAuthor) m_author.append(ch + start, static_cast<size_t>(length));
  // Links outside paragraphs (a table of contents' entries) are not the text.
  const bool loose = !m_inParagraph && !m_inVerse && !m_inAuthor && m_headingDepth == 0 && m_links.empty();
  if (loose && !m_blocks.empty() && !m_blocks.back()) m_blockText.append(ch + start, static_cast<size_t>(length));
}

void cSaxTextHandler::enterParagraphLike()
{
  m_blocks.assign(m_blocks.size(), true);
  m_blockText.clear();
}

void cSaxTextHandler::storeBlockText()
{
  std::string text = std::move(m_blockText);
  m_blockText.clear();
  if (m_blocks.empty() || m_blocks.back()) return;
  storeText(std::move(text));
}

void cSaxTextHandler::storeParagraph()
{
  std::string text = std::move(m_paragraph);
  m_paragraph.clear();
  storeText(std::move(text));
}

void cSaxTextHandler::storeText(std::string text)
{
  if (m_heldParagraphs > 0) {
    m_noteTexts.push_back(std::move(text));
    return;
  }
  switch (conv_emit_run(m_db, text, m_counter, kSaxRule, true, m_sections, m_depth)) {
    case eEmitStopped: m_stopped = true; break;
    case eEmitDatabase: m_failed = true; break;
    default: break;  // a tokenizer failure drops the paragraph only (logged by the emission)
  }
}

void cSaxTextHandler::storeNoteTexts()
{
  std::vector<std::string> texts = std::move(m_noteTexts);
  m_noteTexts.clear();
  for (std::string& text : texts) {
    if (ignoring()) return;
    storeText(std::move(text));
  }
}

void cSaxTextHandler::storeLine(std::string& text)
{
  ++m_counter;
  if (!m_db.addSentence(m_counter, trimmed_copy(text), true, m_sections, m_depth)) m_failed = true;
  text.clear();
}

void cSaxTextHandler::skippedEntity(const std::string& name)
{
  const std::string text = xhtml_entity_or_reference(name);
  characters(text.data(), 0, static_cast<int>(text.size()));
}

void cSaxTextHandler::closeBrokenDocument()
{
  m_inParagraph = false;
  m_paragraphDepth = 0;
  m_inVerse = false;
  m_inAuthor = false;
  m_links.clear();
  m_noteRefs = 0;
  m_notes.clear();
  m_heldParagraphs = 0;
  m_noteTexts.clear();
  m_paragraph.clear();
  m_verse.clear();
  m_author.clear();
  m_blocks.clear();
  m_blockText.clear();
  m_headingDepth = 0;
  m_depth = 0;
}

void ODT_ContentHandler::trace(const char* event)
{
  std::cout << "*** " << event;
  if (locator() != nullptr)
    std::cout << " in " << locator()->getSystemId() << ", line " << locator()->getLineNumber() << ", col "
              << locator()->getColumnNumber();
  std::cout << "\n";
}

void ODT_ContentHandler::startDocument() { trace("startDocument"); }
void ODT_ContentHandler::endDocument() { trace("endDocument"); }
void ODT_ContentHandler::ignorableWhitespace(const char[], int, int) { trace("ignorableWhitespace"); }

void ODT_ContentHandler::processingInstruction(const std::string& target, const std::string& data)
{
  trace("processingInstruction");
  std::cout << "target=" << target << ", data=" << data << "\n";
}

void ODT_ContentHandler::startPrefixMapping(const std::string& prefix, const std::string& uri)
{
  trace("startPrefixMapping");
  std::cout << "prefix=" << prefix << " uri=" << uri << "\n";
}

void ODT_ContentHandler::endPrefixMapping(const std::string& prefix)
{
  trace("endPrefixMapping");
  std::cout << "prefix=" << prefix << "\n";
}

void ODT_ContentHandler::skippedEntity(const std::string& name)
{
  trace("skippedEntity");
  std::cout << "name=" << name << "\n";
  cSaxTextHandler::skippedEntity(name);
}

bool cSaxDocumentParser::parse(std::istream& stream, cSaxTextHandler& handler, std::string& error)
{
  const sPocoApi* poco = poco_api();
  if (poco == nullptr) {
    error = "the XML parser cannot be loaded";
    return false;
  }
  xmlSkipDocumentStart(stream);
  cEntityTolerantStreamBuf tolerant(stream);
  std::istream document(&tolerant);
  return poco->parseSax(document, handler, knownEncodings(), error);
}
