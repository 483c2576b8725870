/*
 * Runs the PDF converter for one job and maps its result to the front end's written, cancelled or
 * error code.
 */
#include "documents/front/doc_converters.h"

#include "documents/plain/PDF_Parser.h"


int convert_pdf_document(const sConvertJob& job)
{
  PDF_Parser parser(job.wideSource, job.dbPath);
  switch (parser.run()) {
    case PDF_Parser::eRunConverted: return eConvertWritten;
    case PDF_Parser::eRunStopped: return eConvertCancelled;
    default: return eConvertError;
  }
}
