#include "documents/front/doc_converters.h"
#include "documents/rtf/RTF_Parser.h"



int convert_rtf_document(const sConvertJob& job)
{
  RTF_Parser parser(job.wideSource, job.dbPath);
  // The reader's progress sound follows the reading, and its Stop check ends it.
  parser.setProgressCallback(job.callback, job.context);
  switch (parser.run()) {
    case eRtfRunConverted: return eConvertWritten;
    case eRtfRunStopped: return eConvertCancelled;
    case eRtfRunOpenFailed: return eConvertFailed;
    default: return eConvertError;
  }
}
