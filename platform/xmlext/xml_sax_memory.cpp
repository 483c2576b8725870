#include "platform/xmlext/xml_sax_memory.h"

#include "platform/xmlext/xml_document_start.h"

#include <libxml/parserInternals.h>
#include <libxml/globals.h>
#include <libxml/xmlerror.h>

#include <algorithm>

namespace {

// Large enough that a feed costs few calls, small enough that progress means something.
constexpr int kChunkBytes = 64 * 1024;

// libxml2 needs four bytes to tell the encoding before the context is made.
constexpr int kSaxDetectBytes = 4;

// libxml2's generic messages (encoding and I/O errors) quote the document's bytes; they are
// kept out of the debug output, and the outcome is the caller's to report.
void silent(void*, const char*, ...) {}

// Silences the calling thread's generic messages for its lifetime.
class cGenericErrorsSilenced {
public:
  cGenericErrorsSilenced() : m_previous(xmlGenericError), m_previousContext(xmlGenericErrorContext)
  {
    xmlSetGenericErrorFunc(nullptr, silent);
  }
  ~cGenericErrorsSilenced() { xmlSetGenericErrorFunc(m_previousContext, m_previous); }
  cGenericErrorsSilenced(const cGenericErrorsSilenced&) = delete;
  cGenericErrorsSilenced& operator=(const cGenericErrorsSilenced&) = delete;

private:
  xmlGenericErrorFunc m_previous;
  void* m_previousContext;
};

}  // namespace

int xmlSAXUserParseMemory2(xmlSAXHandlerPtr sax, void* userData, const char* buffer, int size,
                           xmlSAXProgressCallback progress)
{
  if (sax == nullptr || (buffer == nullptr && size != 0) || size < 0) return -1;
  // Progress counts the whole text, the lead passed over included.
  const int lead = static_cast<int>(xmlDocumentStart(buffer, static_cast<size_t>(size)));
  const long total = size;
  buffer += lead;
  size -= lead;
  xmlResetLastError();
  const cGenericErrorsSilenced silenced;

  const int first = std::min(size, kSaxDetectBytes);
  xmlParserCtxtPtr context = xmlCreatePushParserCtxt(sax, userData, buffer, first, nullptr);
  if (context == nullptr) return -1;
  // The context starts from the process-wide defaults, which may switch on entity
  // substitution or DTD loading; feeds come from outside, so both are cleared here and only
  // the handler's own entity lookup stays.
  context->options &= ~(XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR | XML_PARSE_DTDVALID);
  xmlCtxtUseOptions(context, XML_PARSE_NONET);
  context->replaceEntities = 0;
  context->loadsubset = 0;
  context->validate = 0;
  // White space inside texts is text (a title of "A <b/> B"), whatever xmlKeepBlanksDefault says.
  context->keepBlanks = 1;

  bool abandoned = false;
  // xmlParseChunk stops on an encoding error without marking the document ill-formed, so its
  // own answer counts too: otherwise a feed cut short there would read as complete.
  int chunkError = 0;
  int parsed = first;
  if (progress != nullptr && size > 0 && progress(lead + parsed, total, userData) < 0) abandoned = true;
  while (!abandoned && chunkError == 0 && parsed < size && !context->disableSAX) {
    const int count = std::min(kChunkBytes, size - parsed);
    const int answer = xmlParseChunk(context, buffer + parsed, count, 0);
    if (chunkError == 0) chunkError = answer;
    parsed += count;
    if (progress != nullptr && progress(lead + parsed, total, userData) < 0) abandoned = true;
  }
  if (abandoned) {
    xmlStopParser(context);
  } else {
    const int answer = xmlParseChunk(context, nullptr, 0, 1);
    if (chunkError == 0) chunkError = answer;
  }

  int result = 0;
  if (abandoned) {
    result = -1;
  } else if (!context->wellFormed) {
    result = context->errNo != 0 ? context->errNo : -1;
  } else if (chunkError != 0) {
    result = chunkError;
  }
  // An entity declaration makes libxml2 build a document of its own to hold it (also when the
  // handler builds none); nobody else can reach it once the context is gone.
  if (context->myDoc != nullptr) {
    xmlFreeDoc(context->myDoc);
    context->myDoc = nullptr;
  }
  // The handler belongs to the caller; libxml2 frees only its own copy.
  xmlFreeParserCtxt(context);
  return result;
}
