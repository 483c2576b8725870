// The SAX parse of a text in memory that the program adds to libxml2: the text is fed to a push
// parser in chunks, and a callback is told the progress after each chunk.
#pragma once

#include <libxml/parser.h>

// Told (bytes parsed so far, total bytes, the parse's user data) after each chunk; a negative
// result abandons the parse.
using xmlSAXProgressCallback = int (*)(long parsed, long total, void* userData);

// Parses `size` bytes of `buffer` with the handler `sax` (user data `userData`), as libxml2's
// xmlSAXUserParseMemory does, without network access, DTD loading or entity substitution;
// white space and byte-order marks before the document are passed over.
// `progress` may be null. Returns 0 when the document was well-formed, else libxml2's error
// number (-1 for a refused argument, an abandoned parse, or a failure without a number).
int xmlSAXUserParseMemory2(xmlSAXHandlerPtr sax, void* userData, const char* buffer, int size,
                           xmlSAXProgressCallback progress);
