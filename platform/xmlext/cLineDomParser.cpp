#include "platform/xmlext/cLineDomParser.h"

#include "platform/xmlext/xml_document_start.h"

#include <libxml++/document.h>
#include <libxml++/exceptions/internal_error.h>
#include <libxml++/exceptions/parse_error.h>
#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <string>

namespace {

// Documents come from users' cards: nothing is fetched, no DTD is read, entities stay
// references, and libxml2's size limits stay on. libxml2's own messages are not printed,
// since they may quote the document; the outcome is reported by the exception alone.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// libxml2 needs four bytes to tell the encoding (UTF-16 and UCS-4 marks and the "<?xm"
// forms), so the context is created only once that much has been read.
constexpr size_t kDetectBytes = 4;

// xmlParseChunk takes an int size; a longer line goes in pieces.
constexpr size_t kMaxChunk = size_t{1} << 30;

// Keeps the first error a chunk reports: bytes the declared encoding cannot convert halt the
// parser with only this answer, leaving the context looking well-formed.
void feed(xmlParserCtxtPtr context, const std::string& bytes, int& firstError)
{
  for (size_t at = 0; at < bytes.size(); at += kMaxChunk) {
    const size_t count = std::min(kMaxChunk, bytes.size() - at);
    const int result = xmlParseChunk(context, bytes.data() + at, static_cast<int>(count), 0);
    if (firstError == 0) firstError = result;
  }
}

}  // namespace

struct cLineDomParser::sMadeEntity {
  std::string name;
  std::string text;
  xmlEntity entity{};
};

cLineDomParser::cLineDomParser() = default;
cLineDomParser::~cLineDomParser() = default;

// The document's own declarations first; an undeclared name in element content becomes an
// entity that libxml2 inlines as characters, as it does the five predefined ones.
xmlEntityPtr cLineDomParser::entityOf(void* context, const xmlChar* name)
{
  auto* parserContext = static_cast<xmlParserCtxtPtr>(context);
  xmlEntityPtr declared = xmlSAX2GetEntity(context, name);
  auto* self = static_cast<cLineDomParser*>(parserContext->_private);
  if (declared != nullptr || self == nullptr || self->m_entityFallback == nullptr || parserContext->inSubset != 0 ||
      parserContext->instate == XML_PARSER_ATTRIBUTE_VALUE)
    return declared;
  const std::string_view key(reinterpret_cast<const char*>(name));
  auto found = self->m_madeEntities.find(key);
  if (found == self->m_madeEntities.end()) {
    auto made = std::make_unique<sMadeEntity>();
    made->name = key;
    made->text = self->m_entityFallback(key);
    made->entity.type = XML_ENTITY_DECL;
    made->entity.name = reinterpret_cast<const xmlChar*>(made->name.c_str());
    made->entity.content = reinterpret_cast<xmlChar*>(made->text.data());
    made->entity.length = static_cast<int>(made->text.size());
    made->entity.etype = XML_INTERNAL_PREDEFINED_ENTITY;
    std::string madeName = made->name;
    found = self->m_madeEntities.emplace(std::move(madeName), std::move(made)).first;
  }
  return &found->second->entity;
}

bool cLineDomParser::parse_stream_lines(std::istream& stream, XmlLineCallback callback, void* context)
{
  release_underlying();
  xmlResetLastError();

  // Created on the first bytes of the document, before anything is parsed, so that the options
  // hold throughout; the lines passed over before it still count in the nodes' line numbers.
  int chunkError = 0;
  int linesBefore = 0;
  const auto createContext = [this, &chunkError, &linesBefore](const std::string& bytes) {
    const size_t first = std::min(bytes.size(), kDetectBytes);
    context_ = xmlCreatePushParserCtxt(nullptr, nullptr, bytes.data(), static_cast<int>(first), nullptr);
    if (context_ == nullptr) throw xmlpp::internal_error("Could not create parser context");
    if (context_->input != nullptr) context_->input->line += linesBefore;
    // The context starts from the process-wide defaults (xmlSubstituteEntitiesDefault and the
    // like) and xmlCtxtUseOptions only adds to them, so what they may have switched on is
    // cleared here: with it an external parameter entity or DTD would be read.
    context_->options &= ~(XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR | XML_PARSE_DTDVALID);
    xmlCtxtUseOptions(context_, kParseOptions);
    context_->replaceEntities = 0;
    context_->loadsubset = 0;
    context_->validate = 0;
    context_->linenumbers = 1;
    // White space between elements is text of the document (libxml++ parses with blanks kept
    // too), whatever xmlKeepBlanksDefault says.
    context_->keepBlanks = 1;
    context_->options &= ~XML_PARSE_NOBLANKS;
    context_->sax->ignorableWhitespace = xmlSAX2Characters;
    if (m_entityFallback != nullptr) {
      context_->_private = this;
      context_->sax->getEntity = entityOf;
    }
    if (first < bytes.size()) feed(context_, bytes.substr(first), chunkError);
  };

  std::string pending;
  std::string line;
  int lineNumber = 0;
  while (std::getline(stream, line)) {
    ++lineNumber;
    if (callback != nullptr && callback(lineNumber, context) == 0) {
      release_underlying();
      return false;
    }
    pending += line;
    // The last line may end without a line feed; only a feed the file had is put back.
    if (!stream.eof()) pending += '\n';
    if (context_ == nullptr) {
      const auto lead = pending.begin() + static_cast<std::ptrdiff_t>(xmlDocumentStart(pending));
      linesBefore += static_cast<int>(std::count(pending.begin(), lead, '\n'));
      pending.erase(pending.begin(), lead);
      if (pending.size() < kDetectBytes) continue;
      createContext(pending);
    } else {
      feed(context_, pending, chunkError);
    }
    pending.clear();
  }
  if (context_ == nullptr) createContext(pending);
  const int lastError = xmlParseChunk(context_, nullptr, 0, 1);
  if (chunkError == 0) chunkError = lastError;

  std::string error;
  if (!context_->wellFormed) error = "Document not well-formed.";
  if (context_->errNo != 0) {
    error = "libxml error " + std::to_string(context_->errNo);
  } else if (chunkError != 0) {
    error = "libxml error " + std::to_string(chunkError);
  }
  if (!error.empty()) {
    release_underlying();
    throw xmlpp::parse_error(error);
  }

  // The document is ours now; the context goes without it. (Should libxml2 have built none,
  // get_document() answers null and the caller decides.)
  if (context_->myDoc != nullptr) doc_ = new xmlpp::Document(context_->myDoc);
  context_->myDoc = nullptr;
  Parser::release_underlying();
  return true;
}
