// The FictionBook converter: the book's markup streamed through the FB2 content handler.
#pragma once

#include "documents/sax/cSaxTextHandler.h"

#include <string>

class FB2_Parser {
public:
  // Converts the file at the host path into a new database at the Windows-1251 device path.
  // A file that cannot be read or does not parse answers eSaxParseFailed with the rows before
  // the error committed; a user stop rolls everything back.
  static eSaxConvResult convert(const std::string& hostSourcePath, const std::string& dbPath);
};
