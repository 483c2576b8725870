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
  std::wstring readByteLine(int32_t encoding, bool firstLine, int64_t& byteCounter);
  std::wstring readUtf16Line(bool bigEndian, bool firstLine, int64_t& byteCounter);
  int readAll(const std::wstring& sourcePath, int32_t encoding, bool verbose, uint32_t& sentenceId);
  int storeLine(const std::wstring& line, const std::wstring& sourcePath, bool verbose,
                uint32_t lineNumber, uint32_t& sentenceId, bool& paragraph);
  int finish(const std::wstring& sourcePath, int32_t encoding, bool verbose, uint32_t sentences);
  // Rolls the transaction back, closes, and returns `result`.
  int rollBack(int result);

  std::unique_ptr<cSentenceDb> m_db;
  int32_t m_readStatus = 0;
  std::string m_lineBytes;  // reused between lines of a single-byte or UTF-8 file
};
