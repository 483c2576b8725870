#include "platform/xmlext/cLineDomParser.h"

// PLACEHOLDER until its owner fills it in.
cLineDomParser::cLineDomParser() = default;

bool cLineDomParser::parse_stream_lines(std::istream&, XmlLineCallback, void*) { return false; }