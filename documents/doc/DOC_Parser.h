// The Word 97-2003 converter: the text of a binary Word document, found through the piece table
// of its table stream and read from "WordDocument" through the compound-file reader, cut into
// paragraphs at paragraph marks and stored as sentence rows inside one transaction. Formatting,
// pictures and tables are not converted; a field leaves the result it shows, not its
// instruction; table cell marks and drawn objects leave a spoken marker.
#pragma once

#include "txtextract/doc/cfb.h"
#include "txtextract/doc/cfb_pieces.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class cSentenceDb;

// Results of DOC_Parser::run.
enum eDocRunResult : int {
  eDocRunConverted = 1,  // every paragraph stored and committed
  eDocRunStopped = 0,    // a stop was asked: rolled back
  eDocRunFailed = -1,    // not a readable Word 97 document, or storing failed: rolled back
};

class DOC_Parser {
public:
  // Nothing is opened until run(); both paths are Windows-1251 device paths.
  DOC_Parser(std::string sourcePath, std::string dbPath);
  virtual ~DOC_Parser();
  DOC_Parser(const DOC_Parser&) = delete;
  DOC_Parser& operator=(const DOC_Parser&) = delete;

  // Converts the document into a new database at the database path; an eDocRunResult.
  // Database exceptions pass through to the caller after the transaction is rolled back.
  int run();

  // Why the last run failed, with the source path; empty after a run that did not fail on the
  // document itself.
  const std::string& errorText() const { return m_errorText; }

protected:
  // Asked after every chunk read with the share of this piece table read so far (0..100);
  // non-zero stops the conversion.
  virtual int progress(int percent);
  // A footnote or endnote reference mark (code unit 2), which itself is dropped.
  virtual void onFootnoteReference();
  // A paragraph mark (code unit 13): the paragraph's sentences are stored. False stops the
  // conversion; whether as a stop or a failure, the last emission result tells.
  virtual bool onParagraphEnd();
  // Field begin (19), separator (20) and end (21): the instruction (begin to separator) is
  // dropped, the result shown (separator to end) is text; a field without a separator shows
  // nothing.
  virtual void onFieldBegin();
  virtual void onFieldSeparator();
  virtual void onFieldEnd();

  // Whether text is inside the instruction of a field, its own or an enclosing one's, and so
  // left out.
  bool inFieldInstruction() const { return m_fieldsInInstruction > 0; }

private:
  int fail(const char* what);
  int convertClx(cfb_stream& wordDocument, cfb_stream& table, uint32_t fcClx, uint32_t lcbClx);
  int convertPieceTable(cfb_stream& wordDocument, cfb_stream& table, uint32_t lcb);
  int convertPiece(cfb_stream& wordDocument, const cfb_piece& piece, uint64_t total, uint64_t& done);
  void handleUnits(const uint32_t* units, size_t count);
  void handleUnit(uint32_t unit);
  void appendText(uint32_t unit);
  void appendMarker(const char* utf8);
  // The run result after a paragraph end answered false.
  int paragraphStopResult() const;
  void rollBack();
  void closeDatabase();

  std::string m_sourcePath;
  std::string m_dbPath;
  std::string m_errorText;
  std::string m_paragraph;  // UTF-8
  std::unique_ptr<cSentenceDb> m_db;
  // The open fields, outermost first, each true once its separator was read. Fields nest (a
  // page number inside a condition, a hyperlink inside a table of contents' result).
  std::vector<bool> m_fieldShowsResult;
  size_t m_fieldsInInstruction = 0;  // open fields whose separator has not come yet
  int32_t m_nextId = 1;
  int m_lastEmit = 1;     // the eEmitResult of the last paragraph stored
  bool m_unitStop = false;  // a paragraph end inside the chunk being decoded answered false
};
