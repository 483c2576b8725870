// The DOCX converter: docplain reads the document and hands over one run of text per
// paragraph; each run is cut into sentences and stored, its first sentence starting a
// paragraph.
#pragma once

#include "documents/plain/cPlainTransaction.h"

#include <cstdint>
#include <string>

class DOCX_Parser {
public:
  enum eRunResult { eRunFailed = -1, eRunStopped = 0, eRunConverted = 1 };

  DOCX_Parser(std::wstring sourcePath, std::string dbPath)
      : m_sourcePath(std::move(sourcePath)), m_dbPath(std::move(dbPath)) {}
  virtual ~DOCX_Parser() = default;

  // Converts the whole document in one transaction; a stop or a failure leaves no rows.
  int run();

  // One paragraph: 1 stored, 0 when the user stopped or a row could not be stored.
  virtual int onText(const char* text);
  virtual int progress(int percent);

private:
  static int textCallback(void* context, const char* ignored, const char* text);

  std::wstring m_sourcePath;
  std::string m_dbPath;
  cPlainTransaction m_transaction;
};
