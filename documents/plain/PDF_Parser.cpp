/*
 * Stores the text blocks of a PDF in one transaction, through one callback for blocks that start a
 * paragraph and one for those that continue it. run() commits a finished parse, and rolls back
 * after a stop or a failure.
 */
#include "documents/plain/PDF_Parser.h"

#include "documents/convrows/conv_rows.h"
#include "platform/docplain/docplain.h"


namespace {

constexpr const char* kUnsupportedPdf = "Неподдерживаемый формат файла пи ди эф";

}  // namespace

int PDF_Parser::paragraphCallback(void* context, const char* text, const char*)
{
  return context ? static_cast<PDF_Parser*>(context)->onParagraphText(text) : 0;
}

int PDF_Parser::continuedCallback(void* context, const char* text, const char*)
{
  return context ? static_cast<PDF_Parser*>(context)->onContinuedText(text) : 0;
}

int PDF_Parser::run()
{
  if (!m_transaction.begin(m_dbPath)) return eRunFailed;
  DocplainCallbacks callbacks{1, paragraphCallback, continuedCallback, nullptr, nullptr, this};
  const int result = docplain_parse(m_sourcePath.c_str(), &callbacks, ConvBreakCheck, this);
  if (!m_transaction.stopped() && !m_transaction.failed()) {
    if (result == eDocplainOk) return m_transaction.commit() ? eRunConverted : eRunFailed;
    // An unsupported PDF still counts as converted once this sentence is stored. If storing fails,
    // control falls through to the rollback below.
    if (result == eDocplainUnsupportedPdf && m_transaction.storeSentence(kUnsupportedPdf))
      return m_transaction.commit() ? eRunConverted : eRunFailed;
  }
  // Read after storeSentence(), which may just have set the failed flag.
  const bool stopped = m_transaction.stopped();
  const bool failed = m_transaction.failed();
  m_transaction.rollBack();
  if (failed) return eRunFailed;
  return stopped || result == eDocplainStopped ? eRunStopped : eRunFailed;
}

int PDF_Parser::onParagraphText(const char* text)
{
  return m_transaction.storeRun(text, true, "PDF_Parser::onParagraphText");
}

int PDF_Parser::onContinuedText(const char* text)
{
  return m_transaction.storeRun(text, false, "PDF_Parser::onContinuedText");
}

int PDF_Parser::progress(int)
{
  return 0;
}
