/*
 * Opens the database before the source, so once that succeeds each return goes through
 * handler.finish, which ends the transaction and closes the database.
 */
#include "documents/sax/FB2_Parser.h"

#include <fstream>
#include <iostream>

eSaxConvResult FB2_Parser::convert(const std::string& hostSourcePath, const std::string& dbPath)
{
  FB2_ContentHandler handler;
  if (!handler.open(dbPath)) {
    std::cerr << "FB2_Parser::convert: cannot create " << dbPath << "\n";
    return eSaxNoDatabase;
  }
  std::ifstream source(hostSourcePath, std::ios::binary);
  if (!source) {
    std::cerr << "FB2_Parser::convert: cannot open " << hostSourcePath << "\n";
    return handler.finish(eSaxParseFailed);
  }
  std::string error;
  if (!cSaxDocumentParser::parse(source, handler, error)) {
    std::cout << "FB2_Parser::convert: " << error << std::endl;
    return handler.finish(eSaxParseFailed);
  }
  // A stop or database failure noted by the handler replaces eSaxDone here.
  return handler.finish(eSaxDone);
}
