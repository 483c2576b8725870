// The RTF converter: a character-level reader of RTF (groups, control words, hexadecimal and
// binary input, \uN characters) that collects the visible body text per paragraph, each byte
// read in the code page of its font (its \fcharset or \cpg in the font table, else the
// document's \ansicpg), and stores it as sentences of the document's sentence database.
#pragma once

#include "documents/front/doc_types.h"
#include "documents/rtf/rtf_codepage.h"
#include "documents/sentencedb/cSentenceDb.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Results of RTF_Parser::run.
enum eRtfRunResult : int {
  eRtfRunConverted = 0,
  eRtfRunUnmatchedClose = 1,  // a group closed that was never opened
  eRtfRunUnclosedGroup = 3,   // the file ended inside an open group
  eRtfRunBadHexDigit = 4,
  eRtfRunBadKeyword = 5,      // a table row of unknown kind or special value
  eRtfRunBadInputState = 6,
  eRtfRunEndInControl = 7,    // the file ended inside a control word
  eRtfRunStopped = 8,         // the user stopped it
  eRtfRunOpenFailed = 9,      // the source could not be opened
  eRtfRunDatabaseFailed = 10, // the database could not be created or a row not written
  eRtfRunTokenizerFailed = 11,
};

class RTF_Parser {
public:
  // Nothing is opened yet.
  RTF_Parser(std::wstring sourcePath, std::string dbPath);
  virtual ~RTF_Parser();
  RTF_Parser(const RTF_Parser&) = delete;
  RTF_Parser& operator=(const RTF_Parser&) = delete;

  // Converts the whole document once; only a finished run (eRtfRunConverted) is committed,
  // every other result rolls the rows back.
  int run();

  // "Could not open file for reading" after a failed open, else empty.
  const std::string& errorText() const { return m_error; }

  // The caller's progress report (may be null): told the percentage read at the start and
  // every 512 characters; non-zero stops the run.
  void setProgressCallback(ConvProgressCallback callback, void* context)
  {
    m_progress = callback;
    m_progressContext = context;
  }

protected:
  // The percentage read; non-zero stops. Hands it to the progress callback.
  virtual int progress(int percent);

private:
  enum eDestination { eDestNormal = 0, eDestSkip = 1 };
  enum eInput { eInputNormal = 0, eInputBinary = 1, eInputHex = 2 };
  struct Saved {
    eDestination destination;
    eInput input;
    int unicodeSkip;  // \ucN of the group
    long font;        // \fN of the group
    bool fontTable;   // inside the font table
  };
  // A font of the font table: its \fcharset (-1 where it has none) and the code page of its
  // \cpg (0 where it has none).
  struct Font {
    long charset = -1;
    int cpgPage = 0;
  };

  int convert();
  int controlWord();
  int translate(std::string_view word, bool hasParameter, long parameter);
  void output(uint32_t value, bool unicode);
  void fontWord(std::string_view word, long parameter);
  // The Windows code page of the bytes of the current font (0 the default 1251).
  int fontCodePage();
  int endParagraph();
  int finish(int result);

  std::unique_ptr<cSentenceDb> m_db;
  std::wstring m_sourcePath;
  std::string m_dbPath;
  std::string m_error;
  cRtfText m_paragraph;
  std::FILE* m_file = nullptr;
  eDestination m_destination = eDestNormal;
  eInput m_input = eInputNormal;
  std::vector<Saved> m_saveStack;  // one per open group
  int m_documentPage = 0;    // from \ansicpg, 0 (1251) until one is read
  std::map<long, Font> m_fonts;  // the font table by font number
  long m_font = -1;          // \fN in effect, -1 the default font (\deffN)
  long m_defaultFont = -1;
  bool m_inFontTable = false;
  long m_definedFont = -1;   // the font of the table whose entry is being read
  // The page of the current font, kept while neither the font nor the pages change.
  bool m_pageKnown = false;
  long m_pageFont = -1;
  int m_pageOfFont = 0;
  int32_t m_nextId = 1;

  // Reader state of the run.
  bool m_skipIfUnknown = false;
  long m_binaryCount = 0;
  int m_hexDigits = 0;
  unsigned m_hexValue = 0;
  int m_unicodeSkip = 1;       // fallback characters that follow a \uN
  int m_fallbackPending = 0;   // of them still to be read over
  bool m_inTransaction = false;

  ConvProgressCallback m_progress = nullptr;
  void* m_progressContext = nullptr;
};
