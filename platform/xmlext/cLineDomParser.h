// The parse entry the program adds to libxml++'s DOM parser: a stream fed line by line to a
// libxml2 push parser, with a callback told each line's number before it is fed.
#pragma once

#include <libxml++/parsers/domparser.h>

#include <istream>

// Told the 1-based number of the line about to be fed; 0 abandons the parse.
using XmlLineCallback = int (*)(int line, void* context);

class cLineDomParser : public xmlpp::DomParser {
public:
  cLineDomParser();

  // Reads `stream` line by line (the line feed put back), calling `callback` (may be null)
  // before each line. False when the callback abandoned the parse. Throws xmlpp::parse_error
  // "Document not well-formed." or "libxml error <number>" at the end when the document is
  // not well-formed; otherwise the document is get_document()'s. Network access, DTD loading
  // and entity substitution stay off.
  bool parse_stream_lines(std::istream& stream, XmlLineCallback callback, void* context);
};
