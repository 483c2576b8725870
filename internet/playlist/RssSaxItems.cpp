/*
 * Collects the items of an RSS feed in one pass of libxml2's SAX2 parser. The constructor fills
 * the handler table; parse() points m_items at the caller's vector and passes the reader itself as
 * user data, through which the static callbacks find their state. An opening "item" starts a fresh
 * m_current, the m_in flags steer character data into its fields, and the closing "item" moves it
 * into the vector. All of this state belongs to the running parse, so one reader must not run two
 * parses at once.
 */
#include "internet/playlist/RssSaxItems.h"

#include "platform/xmlext/xml_document_start.h"
#include "platform/xmlext/xml_sax_memory.h"

#include <libxml/entities.h>
#include <libxml/xmlerror.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Longer messages are cut to 1023 bytes, not dropped.
constexpr size_t kErrorTextBytes = 1024;

bool named(const xmlChar* name, const char* wanted)
{
  // The comparison is exact in case, as XML names are: "Item" is not "item".
  return std::strcmp(reinterpret_cast<const char*>(name), wanted) == 0;
}

}  // namespace

// The SAX callbacks, a friend so that they reach the reader's state through the user data.
struct cRssSaxCallbacks {
  static cRssSaxItems& of(void* user) { return *static_cast<cRssSaxItems*>(user); }

  // Only the predefined entities are known, so a feed's DTD can neither fetch nor expand.
  static xmlEntityPtr getEntity(void*, const xmlChar* name) { return xmlGetPredefinedEntity(name); }

  static void startDocument(void* user)
  {
    cRssSaxItems& parser = of(user);
    // A parse that broke off inside an element leaves its flags set. parse() renews m_current but
    // not these, so without the reset the next feed's text could land in a field.
    parser.m_inItem = parser.m_inTitle = parser.m_inLink = parser.m_inDescription = false;
  }

  static void endDocument(void*) {}

  static void startElement(void* user, const xmlChar* localName, const xmlChar*, const xmlChar*, int, const xmlChar**,
                           int attributeCount, int, const xmlChar** attributes)
  {
    cRssSaxItems& parser = of(user);
    if (named(localName, "item")) {
      parser.m_inItem = true;
      // Every enclosure field, the type too: an item without an enclosure must not become an
      // episode of the previous item's type without an address.
      parser.m_current = RssItem();
      return;
    }
    // The channel has a title, link and description of its own outside the items; they are passed
    // over here.
    if (!parser.m_inItem) return;
    if (named(localName, "title")) {
      parser.m_inTitle = true;
      // A repeated element replaces the earlier one. As prefixes are not looked at, a title "A"
      // followed by a media:title "B" in the same item leaves "B".
      parser.m_current.title.clear();
    } else if (named(localName, "description")) {
      parser.m_inDescription = true;
      parser.m_current.description.clear();
    } else if (named(localName, "link")) {
      parser.m_inLink = true;
      parser.m_current.link.clear();
    } else if (named(localName, "enclosure")) {
      // Five pointers per attribute: local name, prefix, URI, value start, value end.
      for (int i = 0; i < attributeCount; ++i) {
        const xmlChar** attribute = attributes + 5 * i;
        // The value has no terminating zero of its own; its end is given only by the fifth
        // pointer, so the string is built from the range.
        const std::string value(reinterpret_cast<const char*>(attribute[3]),
                                reinterpret_cast<const char*>(attribute[4]));
        if (named(attribute[0], "url")) {
          parser.m_current.enclosureUrl = value;
        } else if (named(attribute[0], "length")) {
          parser.m_current.enclosureLength = value;
        } else if (named(attribute[0], "type")) {
          parser.m_current.enclosureType = value;
        }
      }
    }
  }

  static void endElement(void* user, const xmlChar* localName, const xmlChar*, const xmlChar*)
  {
    cRssSaxItems& parser = of(user);
    if (named(localName, "item")) {
      if (parser.m_items != nullptr) parser.m_items->push_back(std::move(parser.m_current));
      // A moved-from item has unspecified contents, so it is replaced by an empty one before
      // anything else can use it.
      parser.m_current = RssItem();
      parser.m_inItem = false;
      return;
    }
    if (!parser.m_inItem) return;
    if (named(localName, "title")) {
      parser.m_inTitle = false;
    } else if (named(localName, "description")) {
      parser.m_inDescription = false;
    } else if (named(localName, "link")) {
      parser.m_inLink = false;
    }
  }

  // The parser may deliver one text in several pieces, for instance around an entity or a chunk
  // border, so pieces are appended and the start callback does the clearing. `text` is not
  // zero-terminated; only `length` bounds it.
  static void characters(void* user, const xmlChar* text, int length)
  {
    cRssSaxItems& parser = of(user);
    const char* chars = reinterpret_cast<const char*>(text);
    if (parser.m_inTitle) {
      parser.m_current.title.append(chars, length);
    } else if (parser.m_inDescription) {
      // Tested inside the branch, so that an unwanted description is dropped here and does not
      // fall through to the link.
      if (parser.m_descriptions) parser.m_current.description.append(chars, length);
    } else if (parser.m_inLink) {
      parser.m_current.link.append(chars, length);
    }
  }

  [[gnu::format(printf, 2, 3)]] static void error(void* user, const char* format, ...)
  {
    char text[kErrorTextBytes];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    // libxml2's messages end with a line feed; the sinks take one line.
    std::string line = text;
    while (!line.empty() && line.back() == '\n') line.pop_back();
    if (of(user).m_onError) of(user).m_onError(line);
  }

  static int progress(long parsed, long total, void* user)
  {
    cRssSaxItems& parser = of(user);
    // Counted in the caller's text, the lead passed over included.
    const long lead = static_cast<long>(parser.m_lead);
    // With 3 bytes passed over and 400 of 1000 parsed, the caller is told 403 of 1003. Without a
    // callback the 0 lets the parse go on.
    return parser.m_progress != nullptr ? parser.m_progress(parser.m_progressUser, parsed + lead, total + lead) : 0;
  }
};

cRssSaxItems::cRssSaxItems(bool descriptions, ErrorSink onError, RssProgressCallback progress, void* progressUser)
    : m_descriptions(descriptions), m_onError(std::move(onError)), m_progress(progress), m_progressUser(progressUser)
{
  // Events whose handler stays null are ignored by libxml2, so comments and processing
  // instructions, for example, need no code.
  std::memset(&m_handler, 0, sizeof m_handler);
  m_handler.getEntity = cRssSaxCallbacks::getEntity;
  m_handler.startDocument = cRssSaxCallbacks::startDocument;
  m_handler.endDocument = cRssSaxCallbacks::endDocument;
  // cdataBlock stays null, in which case libxml2 gives CDATA sections to this handler too;
  // descriptions often come that way.
  m_handler.characters = cRssSaxCallbacks::characters;
  m_handler.error = cRssSaxCallbacks::error;
  m_handler.fatalError = cRssSaxCallbacks::error;
  m_handler.startElementNs = cRssSaxCallbacks::startElement;
  m_handler.endElementNs = cRssSaxCallbacks::endElement;
  // Without this mark libxml2 does not use the two namespace-aware element handlers, and no item
  // would be found.
  m_handler.initialized = XML_SAX2_MAGIC;
}

bool cRssSaxItems::parse(const std::string& text, std::vector<RssItem>& items)
{
  items.clear();
  m_items = &items;
  m_current = RssItem();
  // An XML declaration is allowed only at the very start of a document, so the parser has to be
  // given the text from there on.
  const size_t start = xmlDocumentStart(text);
  m_lead = start;
  const size_t length = text.size() - start;
  // xmlParseChunk counts in int; a larger text is no feed this device reads.
  const int size = length > static_cast<size_t>(INT32_MAX) ? -1 : static_cast<int>(length);
  const int result = xmlSAXUserParseMemory2(&m_handler, this, text.data() + start, size, cRssSaxCallbacks::progress);
  // The vector is the caller's; the pointer must not outlive the call. An item left unfinished by
  // a failure is discarded with m_current.
  m_items = nullptr;
  m_current = RssItem();
  if (result == 0) return true;

  const xmlError* last = xmlGetLastError();
  std::string message = last != nullptr && last->message != nullptr ? last->message : "";
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  char line[kErrorTextBytes];
  std::snprintf(line, sizeof line, "xmlSAXUserParseMemory() return error code=%d file=\"%s\" line=%d errormsg=\"%s\"",
                last != nullptr ? last->code : result, last != nullptr && last->file != nullptr ? last->file : "",
                last != nullptr ? last->line : 0, message.c_str());
  // Sent after the single messages of the parse, so a sink that keeps just the latest line ends up
  // with this summary.
  if (m_onError) m_onError(line);
  return false;
}
