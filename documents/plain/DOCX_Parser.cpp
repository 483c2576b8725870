/*
 * Runs docplain over one document inside a transaction. docplain calls back through the context
 * pointer into the virtual onText(), which stores the run; run() then reads the transaction's
 * flags to choose commit or rollback.
 */
#include "documents/plain/DOCX_Parser.h"

#include "documents/convrows/conv_rows.h"
#include "platform/docplain/docplain.h"


int DOCX_Parser::textCallback(void* context, const char*, const char* text)
{
  return context ? static_cast<DOCX_Parser*>(context)->onText(text) : 0;
}

int DOCX_Parser::run()
{
  if (!m_transaction.begin(m_dbPath)) return eRunFailed;
  DocplainCallbacks callbacks{1, textCallback, nullptr, nullptr, nullptr, this};
  const int result = docplain_parse(m_sourcePath.c_str(), &callbacks, ConvBreakCheck, this);
  // onText() answers 0 for a stop and a failure alike, so the flags tell them apart.
  const bool stopped = m_transaction.stopped();
  const bool failed = m_transaction.failed();
  if (result == eDocplainOk && !stopped && !failed) return m_transaction.commit() ? eRunConverted : eRunFailed;
  m_transaction.rollBack();
  // Failure outranks a stop.
  if (failed) return eRunFailed;
  // docplain's own stop comes from the same key check the sentences are cut with.
  return stopped || result == eDocplainStopped ? eRunStopped : eRunFailed;
}

int DOCX_Parser::onText(const char* text) { return m_transaction.storeRun(text, true, "DOCX_Parser::onText"); }

int DOCX_Parser::progress(int)
{
  return 0;
}
