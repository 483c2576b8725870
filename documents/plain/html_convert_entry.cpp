/*
 * Runs the HTML converter for one job and returns its code unchanged.
 */
#include "documents/front/doc_converters.h"

#include "documents/plain/HTML_Parser.h"


int convert_html_document(const sConvertJob& job)
{
  HTML_Parser parser(job.wideSource, job.dbPath);
  return parser.run();
}
