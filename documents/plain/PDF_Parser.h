// The PDF converter: docplain hands over the text blocks of each page, those that start a
// paragraph apart from those that continue one; a PDF it cannot read for want of a password
// or of text reads as one sentence saying so.
#pragma once

#include "documents/plain/cPlainTransaction.h"

#include <cstdint>
#include <string>

class PDF_Parser {
public:
  enum eRunResult { eRunFailed = -1, eRunStopped = 0, eRunConverted = 1 };

  PDF_Parser(std::wstring sourcePath, std::string dbPath)
      : m_sourcePath(std::move(sourcePath)), m_dbPath(std::move(dbPath)) {}
  virtual ~PDF_Parser() = default;

  // Converts the whole document in one transaction; a stop or a failure leaves no rows.
  int run();

  // A block that starts, or one that continues, a paragraph: 1 stored, 0 when the user
  // stopped or a row could not be stored.
  virtual int onParagraphText(const char* text);
  virtual int onContinuedText(const char* text);
  virtual int progress(int percent);

private:
  static int paragraphCallback(void* context, const char* text, const char* ignored);
  static int continuedCallback(void* context, const char* text, const char* ignored);

  std::wstring m_sourcePath;
  std::string m_dbPath;
  cPlainTransaction m_transaction;
};
