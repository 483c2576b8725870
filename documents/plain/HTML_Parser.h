// The HTM and HTML converter: docplain hands over one run of text per block element; a long
// run is cut at every ". ", a shorter one by the sentence tokenizer, and the run's sentences
// are stored together, the first starting a paragraph. A stop is remembered, so that
// docplain's next cancel check ends the parse.
#pragma once

#include "documents/plain/cPlainTransaction.h"

#include <cstdint>
#include <string>

class HTML_Parser {
public:
  // Runs of this many bytes or more are cut at full stops instead of by the tokenizer.
  static constexpr size_t kLongRun = 3072;

  HTML_Parser(std::wstring sourcePath, std::string dbPath)
      : m_sourcePath(std::move(sourcePath)), m_dbPath(std::move(dbPath)) {}
  virtual ~HTML_Parser() = default;

  // 0 converted; 1 stopped by the user; 2 the page could not be read; 3 a damaged page, or
  // the database could not be made or written. Anything but 0 leaves no rows.
  int run();

  // One block: 1 stored (or nothing to store), 0 when stopped or a row could not be stored.
  virtual int onText(const char* text);
  // Told while a long run is cut; the answer is not used.
  virtual int progress(int percent);

  bool stopRequested() const { return m_stopFlag; }
  void requestStop() { m_stopFlag = true; }

private:
  static int textCallback(void* context, const char* ignored, const char* text);

  std::wstring m_sourcePath;
  std::string m_dbPath;
  cPlainTransaction m_transaction;
  int32_t m_nextId = 1;
  bool m_stopFlag = false;
  bool m_failed = false;
};

// The HTML converter's break check: stop at once when the converter (an HTML_Parser) has
// stopped already, else ConvBreakCheck, whose stop the converter then remembers. The percent
// is not used.
int ConvBreakCheckFlagged(void* converter, int percent);
