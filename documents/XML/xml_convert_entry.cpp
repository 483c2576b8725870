/*
 * Runs one XML conversion and maps its outcome to the converters' result codes; a libxml++
 * exception from the constructor or the run becomes eConvertError, while other exception types
 * pass through.
 */
#include "documents/XML/MyXML_Parser.h"
#include "documents/front/doc_converters.h"

#include <libxml++/exceptions/exception.h>

#include <iostream>

int convert_xml_document(const sConvertJob& job)
{
  try {
    MyXML_Parser parser(job.wideSource, job.dbPath, job.callback, job.context);
    switch (parser.run()) {
      case MyXML_Parser::kConverted: return eConvertWritten;
      case MyXML_Parser::kStopped: return eConvertCancelled;
      default: return eConvertError;
    }
  } catch (const xmlpp::exception& e) {
    std::cout << "Parse error: " << e.what() << std::endl;
    return eConvertError;
  }
}
