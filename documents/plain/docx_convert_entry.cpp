/*
 * Runs the DOCX converter for one job and maps its result to the front end's written, cancelled or
 * error code.
 */
#include "documents/front/doc_converters.h"

#include "documents/plain/DOCX_Parser.h"


int convert_docx_document(const sConvertJob& job)
{
  DOCX_Parser parser(job.wideSource, job.dbPath);
  switch (parser.run()) {
    case DOCX_Parser::eRunConverted: return eConvertWritten;
    case DOCX_Parser::eRunStopped: return eConvertCancelled;
    default: return eConvertError;
  }
}
