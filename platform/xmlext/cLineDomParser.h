// The parse entry the program adds to libxml++'s DOM parser: a stream fed line by line to a
// libxml2 push parser, with a callback told each line's number before it is fed.
#pragma once

#include <libxml++/parsers/domparser.h>

#include <istream>
#include <map>
#include <memory>
#include <string>
#include <string_view>

// Told the 1-based number of the line about to be fed; 0 abandons the parse.
using XmlLineCallback = int (*)(int line, void* context);

// The text that stands for a reference to an entity the document does not declare.
using XmlEntityFallback = std::string (*)(std::string_view name);

struct _xmlEntity;

class cLineDomParser : public xmlpp::DomParser {
public:
  cLineDomParser();
  ~cLineDomParser() override;

  // Reads `stream` line by line (the line feed put back), calling `callback` (may be null)
  // before each line. False when the callback abandoned the parse. Throws xmlpp::parse_error
  // "Document not well-formed." or "libxml error <number>" at the end when the document is
  // not well-formed; otherwise the document is get_document()'s. Network access, DTD loading
  // and entity substitution stay off.
  bool parse_stream_lines(std::istream& stream, XmlLineCallback callback, void* context);

  // From the next parse on, a reference in element content to an entity the document does
  // not declare reads as `fallback`'s text instead of failing the parse (documents that use
  // HTML's named characters without their DTD). References in attribute values and in the
  // DTD are left to libxml2.
  void set_entity_fallback(XmlEntityFallback fallback) { m_entityFallback = fallback; }

private:
  static _xmlEntity* entityOf(void* context, const unsigned char* name);

  XmlEntityFallback m_entityFallback = nullptr;
  // The entities made up for undeclared names, by name; the texts they point at live here.
  struct sMadeEntity;
  std::map<std::string, std::unique_ptr<sMadeEntity>, std::less<>> m_madeEntities;
};
