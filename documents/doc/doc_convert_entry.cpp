// The Word 97-2003 entry of the conversion front: the converter built for one job, run once,
// its own result turned into the front's.
#include "documents/doc/DOC_Parser.h"
#include "documents/front/doc_converters.h"


#include <iostream>

int convert_doc_document(const sConvertJob& job)
{
  DOC_Parser parser(job.sourcePath, job.dbPath);
  const int result = parser.run();
  if (!parser.errorText().empty()) std::cerr << parser.errorText() << std::endl;
  if (result == eDocRunConverted) return eConvertWritten;
  if (result == eDocRunStopped) return eConvertCancelled;
  return eConvertError;
}
