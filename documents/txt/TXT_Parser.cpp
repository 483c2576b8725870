// The plain-text conversion: lines, paragraphs, sentences, metadata and pages, committed once.
#include "documents/txt/TXT_Parser.h"

#include "app/log/sdlog.h"
#include "app/text/cu_convert.h"
#include "app/win32any/io_path.h"
#include "documents/sentencedb/cSentenceDb.h"
#include "documents/tokenizer/ru_sent_tokenize.h"
#include "storage/sqlite/KompexSQLiteStatement.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <vector>

namespace {

// Files this small are logged line by line and sentence by sentence.
constexpr uint32_t kVerboseFileSize = 8192;
// Reading the lines fills this share of the progress, pagination the rest.
constexpr double kReadingShare = 90;

// The size as the C library sees it; -1 when the file cannot be opened.
long sourceFileSize(const std::string& pathCp1251)
{
  // A path that io_host_path cannot map gives -1 as well, and so does a failed seek, because size
  // starts at -1.
  std::string hostPath;
  if (!io_host_path(pathCp1251, hostPath)) return -1;
  std::FILE* file = std::fopen(hostPath.c_str(), "rb");
  if (file == nullptr) return -1;
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  std::fclose(file);
  return size;
}

unsigned elapsedMs(std::chrono::steady_clock::time_point since)
{
  // The steady clock does not follow changes of the system time, so the difference cannot come out
  // negative.
  const auto elapsed = std::chrono::steady_clock::now() - since;
  return static_cast<unsigned>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

}  // namespace

TXT_Parser::TXT_Parser(ConvProgressCallback callback, void* context)
    : cBufferedFileReader(callback, context)
{
}

TXT_Parser::~TXT_Parser()
{
  close();
}

bool TXT_Parser::open(const std::wstring& sourcePath, const std::string& dbPath)
{
  // This close also drops m_db, which the base class's open could not do, since it knows nothing
  // of the database.
  close();
  // A previous file leaves its end or error marker here; readAll loops only while the status is 0,
  // so a leftover marker would end the new file after its first line.
  m_readStatus = 0;
  // The source comes first: create replaces an existing file, so an unreadable source must fail
  // before the old database is touched.
  if (!cBufferedFileReader::open(sourcePath)) {
    std::cerr << "TXT_Parser::open: cannot open " << cu_unicode_to_utf8(sourcePath) << "\n";
    return false;
  }
  m_db = std::make_unique<cSentenceDb>();
  if (!m_db->create(dbPath)) {
    std::cerr << "TXT_Parser::open: cannot create the database " << dbPath << "\n";
    close();
    return false;
  }
  return true;
}

void TXT_Parser::close()
{
  cBufferedFileReader::close();
  m_db.reset();
}

// The database is gone when this returns, so callers must hand the result straight up and not use
// m_db again.
int TXT_Parser::rollBack(int result)
{
  // The rollback has to precede close, which destroys the database object that owns the statement.
  m_db->statement()->ExecuteSql("ROLLBACK;");
  close();
  return result;
}

int TXT_Parser::parse(const std::string& sourcePathCp1251, const std::wstring& sourcePath,
                      const std::string& dbPath, int32_t encoding)
{
  // A size of 2000 with 1000 bytes counted reports 45. With a size of 0 or -1 the percentage stays
  // 0 during reading, through the equal-ends case and the clamp in reportProgress.
  setProgressRange(0, static_cast<double>(sourceFileSize(sourcePathCp1251)), 0, kReadingShare);
  // Asking before open lets an early stop leave an existing database at dbPath as it was.
  if (!reportProgress(0)) return eTxtParseStopped;
  if (!open(sourcePath, dbPath)) return eTxtParseFailed;
  const bool verbose = fileSize() <= kVerboseFileSize;
  // From here each return goes through rollBack or through the commit in finish.
  m_db->statement()->BeginTransaction();

  uint32_t sentences = 0;
  const int result = readAll(sourcePath, encoding, verbose, sentences);
  if (result != eTxtParseDone) return result;
  return finish(sourcePath, encoding, verbose, sentences);
}

int TXT_Parser::readAll(const std::wstring& sourcePath, int32_t encoding, bool verbose, uint32_t& sentenceId)
{
  uint32_t lineNumber = 0;
  int64_t byteCounter = 0;
  bool paragraph = true;
  std::string indentation;
  sLine line;
  do {
    ++lineNumber;
    takeLine(encoding, lineNumber == 1, byteCounter, sourcePath, line);
    if (verbose)
      sdlog_debug("TXT_Parser::parse: line=%u read chars=%u bytes_progress=%d error_flag=%d", lineNumber,
                  line.characters, static_cast<int>(byteCounter), m_readStatus);
    // A stop is checked before the read error, so it wins when both fall on the same line.
    if (!reportProgress(static_cast<double>(byteCounter))) return rollBack(eTxtParseStopped);
    if (m_readStatus == kErrorMarker) {
      std::cerr << "TXT_Parser::parse: read error at line " << lineNumber << "\n";
      return rollBack(eTxtParseFailed);
    }
    // A last line without a line end still comes back with status 0 and is stored; the next pass
    // then meets the end marker with no characters.
    if (m_readStatus == kEndMarker && line.characters == 0) break;
    if (line.breaksParagraph) {
      // With the remembered indentation empty, the next text line is measured afresh. The flag
      // stays set over several blank lines until a sentence is stored.
      indentation.clear();
      paragraph = true;
      continue;
    }
    if (line.indentation != indentation) {
      // Only a deeper indentation marks a new paragraph; a shallower one continues it.
      if (!line.indentation.empty() && line.indentation.size() > indentation.size()) paragraph = true;
      // A shallower line is remembered too. For indentations of 0, 2, 2, 0 and 2 characters, the
      // second and the fifth line begin paragraphs.
      indentation = line.indentation;
    }
    // The flag goes by reference: a line that yields no sentence leaves it set for the next line.
    const int stored = storeLine(line.text, verbose, lineNumber, sentenceId, paragraph);
    if (stored != eTxtParseDone) return stored;
  } while (m_readStatus == 0);
  return eTxtParseDone;
}

int TXT_Parser::storeLine(const std::string& text, bool verbose, uint32_t lineNumber, uint32_t& sentenceId,
                          bool& paragraph)
{
  if (verbose)
    sdlog_debug("TXT_Parser::parse: line=%u tokenize begin utf8_bytes=%u", lineNumber,
                static_cast<unsigned>(text.size()));
  const auto started = std::chrono::steady_clock::now();
  // The list keeps its room from line to line.
  std::vector<std::string>& sentences = m_sentences;
  sentences.clear();
  // The tokenizer's 0 is taken as a stop, and requestStop records it so that stopRequested agrees
  // with the result.
  if (ru_sent_tokenize(text, sentences, progressBreak, this) == 0) {
    requestStop();
    return rollBack(eTxtParseStopped);
  }
  if (verbose)
    sdlog_debug("TXT_Parser::parse: line=%u tokenize end sentences=%u elapsed=%u", lineNumber,
                static_cast<unsigned>(sentences.size()), elapsedMs(started));

  for (const std::string& sentence : sentences) {
    // Empty pieces are skipped before the id grows: after id 4, the pieces "A.", "" and "B."
    // become 5 and 6.
    if (sentence.empty()) continue;
    ++sentenceId;
    if (verbose)
      sdlog_debug("TXT_Parser::parse: add begin id=%u bytes=%u", sentenceId,
                  static_cast<unsigned>(sentence.size()));
    // A lost row would end the document early for every reader (ids must not have gaps).
    if (!m_db->addSentence(static_cast<int32_t>(sentenceId), sentence, paragraph, 0, 0)) {
      std::cerr << "TXT_Parser::parse: sentence " << sentenceId << " not stored\n";
      return rollBack(eTxtParseFailed);
    }
    if (verbose) sdlog_debug("TXT_Parser::parse: add end id=%u", sentenceId);
    // Only the first sentence stored after a break carries the paragraph mark.
    paragraph = false;
  }
  return eTxtParseDone;
}

int TXT_Parser::finish(const std::wstring& sourcePath, int32_t encoding, bool verbose, uint32_t sentences)
{
  if (verbose) sdlog_debug("TXT_Parser::parse: metadata begin sentences=%u", sentences);
  if (!m_db->writeMetadata(DocMetadata{encoding, cu_unicode_to_utf8(sourcePath)})) {
    std::cerr << "TXT_Parser::parse: metadata not stored\n";
    return rollBack(eTxtParseFailed);
  }
  if (verbose) sdlog_debug("TXT_Parser::parse: metadata end");

  // Pagination counts from 0 to 100 on its own, so its 50 is reported as 95.
  setProgressRange(0, 100, kReadingShare, 100);
  if (verbose) sdlog_debug("TXT_Parser::parse: paginate begin");
  // A false result covers both a stop and a failure; the stop flag tells them apart.
  if (!m_db->paginate(progressBreak, this, false))
    return rollBack(stopRequested() ? eTxtParseStopped : eTxtParseFailed);
  if (verbose) sdlog_debug("TXT_Parser::parse: paginate end");
  // Sentences, metadata and pages become permanent together here, and the commit must come before
  // close drops the database.
  m_db->statement()->CommitTransaction();
  close();
  return eTxtParseDone;
}
