// The front's entry for FictionBook files.
#include "documents/front/doc_converters.h"

#include "app/win32any/io_path.h"
#include "documents/sax/FB2_Parser.h"


int convert_fb2_document(const sConvertJob& job)
{
  std::string hostPath;
  if (!io_host_path(job.sourcePath, hostPath)) return eConvertFailedConverter;
  switch (FB2_Parser::convert(hostPath, job.dbPath)) {
    case eSaxDone: return eConvertWritten;
    case eSaxStopped: return eConvertCancelled;
    case eSaxParseFailed: return eConvertFailedConverter;
    // A database that cannot be created or filled leaves the switch for the general error, so the
    // caller can tell it from a document that failed to parse.
    case eSaxNoDatabase:
    case eSaxDbFailed: break;
  }
  return eConvertError;
}
