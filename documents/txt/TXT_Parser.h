// The plain-text converter: reads a text file in any of the Russian encodings line by line,
// decides where paragraphs begin (blank lines, deeper indentation), splits each line into
// sentences and stores them in a new sentence database inside one transaction, with the
// metadata and the pages.
#pragma once

#include "documents/front/doc_types.h"
#include "documents/txt/cBufferedFileReader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class cSentenceDb;

// Results of TXT_Parser::parse.
enum eTxtParseResult {
  eTxtParseDone = 0,     // database written and committed
  eTxtParseStopped = 1,  // the caller asked to stop; nothing committed
  eTxtParseFailed = 2,   // the source or the database could not be opened, or reading failed
};

class TXT_Parser : public cBufferedFileReader {
public:
  // Progress goes to `callback` (may be null) as percentages 0 to 100.
  TXT_Parser(ConvProgressCallback callback, void* context);
  ~TXT_Parser() override;

  // Converts the source (its Windows-1251 and UTF-16 device paths) in `encoding` into a new
  // database at `dbPath`; an eTxtParseResult. Database exceptions pass through to the caller.
  int parse(const std::string& sourcePathCp1251, const std::wstring& sourcePath,
            const std::string& dbPath, int32_t encoding);

  // Opens the source and creates the database (replacing an existing file); false with both
  // closed when either fails.
  bool open(const std::wstring& sourcePath, const std::string& dbPath);

  // Closes the source and the database.
  void close();

  // The next line in `encoding` without its line end (UTF-16 keeps the CR of CR LF); adds the
  // bytes consumed to `byteCounter`. The read status tells the end of the file or an error.
  std::wstring readLine(int32_t encoding, bool firstLine, int64_t& byteCounter);

  // 0 while reading, kEndMarker after the end of the file, kErrorMarker after a read error.
  int32_t readStatus() const { return m_readStatus; }

private:
  // One line as the paragraph rules and the sentence store take it.
  struct sLine {
    std::string text;              // UTF-8; empty for a line that breaks the paragraph
    std::string indentation;       // the leading tabs and blanks
    uint32_t characters = 0;       // UTF-16 units
    bool breaksParagraph = false;  // empty, or beginning with a line end
  };

  // The next line for the conversion. A single-byte line goes to UTF-8 in one step; the others
  // are read as UTF-16 and converted through the database (a rejected line becomes the
  // error sentence naming `sourcePath`).
  void takeLine(int32_t encoding, bool firstLine, int64_t& byteCounter, const std::wstring& sourcePath,
                sLine& line);
  // The bytes of the next line of a single-byte or UTF-8 file into m_lineBytes.
  void readLineBytes(int64_t& byteCounter);
  std::wstring readByteLine(int32_t encoding, bool firstLine, int64_t& byteCounter);
  std::wstring readUtf16Line(bool bigEndian, bool firstLine, int64_t& byteCounter);
  int readAll(const std::wstring& sourcePath, int32_t encoding, bool verbose, uint32_t& sentenceId);
  int storeLine(const std::string& text, bool verbose, uint32_t lineNumber, uint32_t& sentenceId,
                bool& paragraph);
  int finish(const std::wstring& sourcePath, int32_t encoding, bool verbose, uint32_t sentences);
  // Rolls the transaction back, closes, and returns `result`.
  int rollBack(int result);

  std::unique_ptr<cSentenceDb> m_db;
  int32_t m_readStatus = 0;
  std::string m_lineBytes;  // reused between lines of a single-byte or UTF-8 file
  std::vector<std::string> m_sentences;  // reused between lines
};
