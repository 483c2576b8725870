// The front's entry for ODT documents.
#include "documents/front/doc_converters.h"

#include "documents/ODT/ODT_Parser.h"


// Folds the parser's five results into four front codes; an exception from run() is not caught
// here.
int convert_odt_document(const sConvertJob& job)
{
  ODT_Parser parser(job.sourcePath, job.dbPath);
  switch (parser.run()) {
    case ODT_Parser::eDone: return eConvertWritten;
    case ODT_Parser::eStopped: return eConvertCancelled;
    case ODT_Parser::eNotOdt: return eConvertUnknownFormat;
    // Unreadable input and a failed database both leave the switch for the shared error.
    case ODT_Parser::eBroken:
    case ODT_Parser::eNoDatabase: break;
  }
  return eConvertError;
}
