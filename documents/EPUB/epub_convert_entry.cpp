// The front's entry for EPUB books.
#include "documents/front/doc_converters.h"

#include "documents/EPUB/EPUB_Parser.h"


int convert_epub_document(const sConvertJob& job)
{
  EPUB_Parser parser(job.sourcePath, job.dbPath, job.callback, job.context);
  switch (parser.run()) {
    case EPUB_Parser::eDone: return eConvertWritten;
    case EPUB_Parser::eStopped: return eConvertCancelled;
    case EPUB_Parser::eBroken:
    // Both failures fall out of the switch to the one error code; the parser's errorText is not
    // passed on to the caller.
    case EPUB_Parser::eNoDatabase: break;
  }
  return eConvertError;
}
