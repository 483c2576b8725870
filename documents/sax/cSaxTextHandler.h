// The SAX content handlers that turn FictionBook files, EPUB chapters and ODT content into
// sentence rows: they collect the text of paragraphs (p), verse lines (v) and author lines
// (text-author), links' words with them, count sections, and store each element's text as it
// ends. Only note references (FB2 type="note", EPUB noteref, ODT text:note-citation) are left
// out; the notes are read where the format keeps them. The three formats share the element
// vocabulary and differ in the first row id, the console trace of the ODT handler, and in that
// EPUB chapters and ODT content also read a block element without paragraphs of its own as one.
// A note or comment inside a paragraph (ODT text:note, office:annotation) is read after that
// paragraph, whose sentences stay whole; another paragraph nested in one (a text frame's) ends
// the text before it and resumes the outer one after it as a new paragraph.
#pragma once

#include "documents/sentencedb/cSentenceDb.h"
#include "platform/poco/poco_api.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// How a conversion through a handler ended.
enum eSaxConvResult : int {
  eSaxDone = 0,        // every row stored and committed
  eSaxStopped = 1,     // the user stopped it: rolled back
  eSaxParseFailed = 2, // the markup did not parse: the rows before the error committed
  eSaxNoDatabase = 3,  // the database file could not be created
  eSaxDbFailed = 4,    // a row could not be stored: rolled back
};

class cSaxTextHandler : public cSaxHandler {
public:
  // `counterStart` is the row counter before the first row (advanced before each use). With
  // `blockParagraphs` the text of a block element that holds no paragraph of its own (div,
  // li, dd, blockquote, pre: a poem's lines, a list) is a paragraph too, so that a body
  // written without p elements is not lost; text beside paragraphs stays dropped.
  cSaxTextHandler(int32_t counterStart, bool blockParagraphs);
  ~cSaxTextHandler() override;
  cSaxTextHandler(const cSaxTextHandler&) = delete;
  cSaxTextHandler& operator=(const cSaxTextHandler&) = delete;

  // Creates the database at the Windows-1251 device path and begins the transaction; false
  // when the file cannot be created.
  bool open(const std::string& dbPath);

  // Ends the transaction: committed unless a stop or a row failure asked for a rollback
  // (which is what answers then). The database is closed (and paginated when it has rows but
  // no pages yet) afterwards. Raises Kompex::SQLiteException when the commit fails.
  eSaxConvResult finish(eSaxConvResult wanted = eSaxDone);

  // Ends the transaction with a rollback and closes the database (a failed conversion whose
  // partial rows nobody should read).
  void abandon();

  // True once the user stopped the conversion or a row failed to store; later events are
  // ignored so that the parse only runs to its end.
  bool stopped() const { return m_stopped; }
  bool failed() const { return m_failed; }
  // Whether a row has been stored.
  bool hasRows() const { return m_counter != m_counterStart; }

  cSentenceDb& database() { return m_db; }

  void setDocumentLocator(const cSaxLocator* loc) override { m_locator = loc; }
  void startDocument() override {}
  void endDocument() override {}
  void startElement(const std::string& uri, const std::string& localName,
                    const std::string& qname, const cSaxAttributes& attributes) override;
  void endElement(const std::string& uri, const std::string& localName,
                  const std::string& qname) override;
  void characters(const char ch[], int start, int length) override;
  void ignorableWhitespace(const char[], int, int) override {}
  void processingInstruction(const std::string&, const std::string&) override {}
  void startPrefixMapping(const std::string&, const std::string&) override {}
  void endPrefixMapping(const std::string&) override {}
  // HTML's named characters (documents use them without declaring them) become their text,
  // an unknown name stays as its reference ("&name;").
  void skippedEntity(const std::string& name) override;

  // The parse of a document stopped part way: the elements it left open are closed and the
  // text collected since its last row is dropped, so that the next document fed to this
  // handler starts clean. Rows, the row counter and the section count stay.
  void closeBrokenDocument();

protected:
  const cSaxLocator* locator() const { return m_locator; }

private:
  bool ignoring() const { return m_stopped || m_failed || !m_db.isOpen(); }
  void storeParagraph();
  void storeText(std::string text);
  // A paragraph, verse or author line begins: the blocks around it hold one.
  void enterParagraphLike();
  // The text collected in the innermost block so far becomes a paragraph, unless it holds one.
  void storeBlockText();
  // A verse or author line: one row, also when empty.
  void storeLine(std::string& text);
  // The notes held back while their paragraph was open, now that it is stored.
  void storeNoteTexts();

  const cSaxLocator* m_locator = nullptr;
  cSentenceDb m_db;
  bool m_inTransaction = false;
  bool m_inParagraph = false;
  int32_t m_paragraphDepth = 0;
  bool m_inVerse = false;
  std::vector<bool> m_links;   // per open link: whether it is a note reference
  int32_t m_noteRefs = 0;      // open note references, whose text is not read
  // Per open note element: the paragraph it interrupts, set aside until the note ends; empty
  // for a note outside paragraphs, which is read where it stands.
  struct sOuterParagraph {
    std::string text;
    int32_t depth = 0;
  };
  std::vector<std::optional<sOuterParagraph>> m_notes;
  int32_t m_heldParagraphs = 0;         // entries of m_notes that hold a paragraph
  std::vector<std::string> m_noteTexts;  // notes' texts waiting for their paragraph to be stored
  bool m_inAuthor = false;
  std::string m_paragraph;
  std::string m_verse;
  std::string m_author;
  const bool m_blockParagraphs;
  std::vector<bool> m_blocks;  // per open block element: whether it holds a paragraph
  std::string m_blockText;     // text of the innermost block outside paragraphs
  int32_t m_headingDepth = 0;  // inside headings, whose text is not stored
  int32_t m_sections = 0;
  int32_t m_depth = 0;
  const int32_t m_counterStart;
  int32_t m_counter;
  bool m_stopped = false;
  bool m_failed = false;
};

// FictionBook files: rows from id 1.
class FB2_ContentHandler : public cSaxTextHandler {
public:
  FB2_ContentHandler() : cSaxTextHandler(0, false) {}
};

// EPUB chapters, all into one handler so that ids and sections run on: rows from id 2.
class XHTML_ContentHandler : public cSaxTextHandler {
public:
  XHTML_ContentHandler() : cSaxTextHandler(1, true) {}
};

// The content.xml of ODT documents: rows from id 1, with a console trace of the parse.
class ODT_ContentHandler : public cSaxTextHandler {
public:
  ODT_ContentHandler() : cSaxTextHandler(0, true) {}
  void startDocument() override;
  void endDocument() override;
  void ignorableWhitespace(const char ch[], int start, int length) override;
  void processingInstruction(const std::string& target, const std::string& data) override;
  void startPrefixMapping(const std::string& prefix, const std::string& uri) override;
  void endPrefixMapping(const std::string& prefix) override;
  void skippedEntity(const std::string& name) override;

private:
  void trace(const char* event);
};

// A SAX parser as the converters use it: namespaces and prefixes reported, no external
// entity (no file or network access from the markup), entities the document does not declare
// handed to the handler as skipped (cEntityTolerantStreamBuf), the Windows-1251 and other
// Cyrillic single-byte encodings known besides expat's own. POCO's parser, loaded with the
// first parse.
class cSaxDocumentParser {
public:
  // Parses `stream` into `handler`; false with the parser's message in `error` when the
  // markup is not well-formed. Other exceptions pass.
  static bool parse(std::istream& stream, cSaxTextHandler& handler, std::string& error);
};
