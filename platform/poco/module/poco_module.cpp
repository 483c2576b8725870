// The module that holds every use of POCO, loaded by poco_api() when it is first needed. Its
// only exports are the entry points below (C names, so that they are found by name).
#include "platform/poco/poco_api.h"

#include <Poco/Dynamic/Var.h>
#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/SAX/Attributes.h>
#include <Poco/SAX/AttributesImpl.h>
#include <Poco/SAX/ContentHandler.h>
#include <Poco/SAX/InputSource.h>
#include <Poco/SAX/Locator.h>
#include <Poco/SAX/SAXParser.h>
#include <Poco/String.h>
#include <Poco/TextEncoding.h>
#include <Poco/Windows1251Encoding.h>
#include <Poco/XML/XMLException.h>
#include <Poco/XML/XMLWriter.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

namespace {

using Poco::Dynamic::Var;

// Parses JSON and XML and writes XML through POCO, while callers see only the project's own types.
// Parsed JSON is copied recursively by readJson into an sJsonValue tree, with scalarText and
// integerValue working out what a number holds. For XML input, cHandlerBridge passes the parser's
// events to a cSaxHandler, wrapping attributes and locator in thin views. cPocoXmlWriter serves
// the other direction. The parse functions report POCO's parse errors as false with a text,
// whereas the writer throws cXmlWriteError.
std::optional<std::string> scalarText(const Var& value)
{
  if (value.isEmpty() || value.isBoolean()) return std::nullopt;
  if (value.isString()) return value.extract<std::string>();
  if (!value.isNumeric()) return std::nullopt;
  try {
    return value.convert<std::string>();
  } catch (const Poco::Exception&) {
    return std::nullopt;
  }
}

// Gives a value only when the number is whole and fits int64_t: 3.0 becomes 3, while 2.5 gives
// nothing. Booleans are turned away first because POCO counts them as numeric, and strings are not
// parsed, so a quoted "12" has no integer.
std::optional<int64_t> integerValue(const Var& value)
{
  if (value.isEmpty() || value.isBoolean() || value.isString() || !value.isNumeric()) return std::nullopt;
  try {
    if (value.isInteger()) {
      if (value.isSigned()) return value.convert<int64_t>();
      const uint64_t unsignedValue = value.convert<uint64_t>();
      // An unsigned 9223372036854775808 is one above the int64_t maximum and would turn negative
      // in the cast.
      if (unsignedValue > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
      return static_cast<int64_t>(unsignedValue);
    }
    const double number = value.convert<double>();
    // The int64_t maximum is about 9.22e18, so the 9.0e18 limit keeps the cast below in range;
    // infinities and NaN drop out first.
    if (!std::isfinite(number) || number != std::floor(number) || std::fabs(number) > 9.0e18) return std::nullopt;
    return static_cast<int64_t>(number);
  } catch (const Poco::Exception&) {
    return std::nullopt;
  }
}

// Copies one value and, by recursion, all below it. It only adds to out, so out must be freshly
// constructed; the depth of the recursion follows the nesting of the text.
void readJson(const Var& value, sJsonValue& out)
{
  // A JSON null arrives as an empty Var and leaves out as it was constructed.
  if (value.isEmpty()) return;
  if (value.type() == typeid(Poco::JSON::Object::Ptr)) {
    const Poco::JSON::Object::Ptr object = value.extract<Poco::JSON::Object::Ptr>();
    out.kind = sJsonValue::eObject;
    for (const auto& [name, member] : *object) {
      // The reference stays good during the recursion, which appends to child.children and not to
      // out.children.
      sJsonValue& child = out.children.emplace_back();
      child.name = name;
      readJson(member, child);
    }
  } else if (value.type() == typeid(Poco::JSON::Array::Ptr)) {
    const Poco::JSON::Array::Ptr array = value.extract<Poco::JSON::Array::Ptr>();
    out.kind = sJsonValue::eArray;
    for (const Var& item : *array) readJson(item, out.children.emplace_back());
  } else if (value.isBoolean()) {
    out.kind = sJsonValue::eBoolean;
    out.truth = value.extract<bool>();
  } else if (value.isString()) {
    out.kind = sJsonValue::eString;
    out.text = value.extract<std::string>();
    // Strings fill scalarText as well, so a reader that accepts 12 and "12" alike needs just that
    // one field.
    out.scalarText = out.text;
  } else if (value.isNumeric()) {
    out.kind = sJsonValue::eNumber;
    out.scalarText = scalarText(value);
    out.integer = integerValue(value);
  }
}

// Forwards to POCO's attributes without copying, so it is usable only as long as the object it
// refers to.
class cAttributesView : public cSaxAttributes {
public:
  explicit cAttributesView(const Poco::XML::Attributes& attributes) : m_attributes(attributes) {}
  int getLength() const override { return m_attributes.getLength(); }
  const std::string& getURI(int i) const override { return m_attributes.getURI(i); }
  const std::string& getLocalName(int i) const override { return m_attributes.getLocalName(i); }
  const std::string& getValue(int i) const override { return m_attributes.getValue(i); }

private:
  const Poco::XML::Attributes& m_attributes;
};

// Asks POCO's locator at each call, so the line and column are those the parser has reached at
// that moment.
class cLocatorView : public cSaxLocator {
public:
  explicit cLocatorView(const Poco::XML::Locator& locator) : m_locator(locator) {}
  std::string getSystemId() const override { return m_locator.getSystemId(); }
  int getLineNumber() const override { return m_locator.getLineNumber(); }
  int getColumnNumber() const override { return m_locator.getColumnNumber(); }

private:
  const Poco::XML::Locator& m_locator;
};

// POCO's content handler passing every event on.
class cHandlerBridge : public Poco::XML::ContentHandler {
public:
  explicit cHandlerBridge(cSaxHandler& handler) : m_handler(handler) {}
  void setDocumentLocator(const Poco::XML::Locator* locator) override
  {
    // The bridge owns the view and the handler gets a bare pointer, which ends with the bridge
    // when the parse function returns. A null locator is passed on as null.
    m_locator.reset(locator != nullptr ? new cLocatorView(*locator) : nullptr);
    m_handler.setDocumentLocator(m_locator.get());
  }
  void startDocument() override { m_handler.startDocument(); }
  void endDocument() override { m_handler.endDocument(); }
  void startElement(const Poco::XML::XMLString& uri, const Poco::XML::XMLString& localName,
                    const Poco::XML::XMLString& qname, const Poco::XML::Attributes& attributes) override
  {
    // The view is a temporary that ends with this call, so a handler must copy the attribute
    // values it wants to keep.
    m_handler.startElement(uri, localName, qname, cAttributesView(attributes));
  }
  void endElement(const Poco::XML::XMLString& uri, const Poco::XML::XMLString& localName,
                  const Poco::XML::XMLString& qname) override
  {
    m_handler.endElement(uri, localName, qname);
  }
  void characters(const Poco::XML::XMLChar ch[], int start, int length) override
  {
    // The text is the length characters from ch + start and need not end in a zero.
    m_handler.characters(ch, start, length);
  }
  void ignorableWhitespace(const Poco::XML::XMLChar ch[], int start, int length) override
  {
    m_handler.ignorableWhitespace(ch, start, length);
  }
  void processingInstruction(const Poco::XML::XMLString& target, const Poco::XML::XMLString& data) override
  {
    m_handler.processingInstruction(target, data);
  }
  void startPrefixMapping(const Poco::XML::XMLString& prefix, const Poco::XML::XMLString& uri) override
  {
    m_handler.startPrefixMapping(prefix, uri);
  }
  void endPrefixMapping(const Poco::XML::XMLString& prefix) override { m_handler.endPrefixMapping(prefix); }
  void skippedEntity(const Poco::XML::XMLString& name) override { m_handler.skippedEntity(name); }

private:
  cSaxHandler& m_handler;
  std::unique_ptr<cLocatorView> m_locator;
};

// A single-byte encoding from its table of code points.
class cByteTableEncoding : public Poco::TextEncoding {
public:
  explicit cByteTableEncoding(const sSaxEncoding& encoding) : m_name(encoding.canonicalName)
  {
    // Reads indexes 0 to 255, so the table must hold an entry for every byte value.
    for (int byte = 0; byte < 256; ++byte) m_map[byte] = encoding.codePoints[byte];
  }
  const char* canonicalName() const override { return m_name.c_str(); }
  // Knows the canonical name only, in any case; the other names are registered with the parser
  // separately.
  bool isA(const std::string& name) const override { return Poco::icompare(name, m_name) == 0; }
  const CharacterMap& characterMap() const override { return m_map; }
  int convert(const unsigned char* bytes) const override { return m_map[*bytes]; }
  // Searches the table backwards, from code point to byte. If the table maps 0xE0 to 0x0430, then
  // 0x0430 writes 0xE0 and returns 1. Where several bytes share a code point the lowest wins, and
  // 0 means the encoding lacks the character.
  int convert(int ch, unsigned char* bytes, int length) const override
  {
    for (int byte = 0; byte < 256; ++byte) {
      if (m_map[byte] != ch) continue;
      // Without a buffer the result is still 1, which tells the caller the size needed.
      if (bytes != nullptr && length >= 1) *bytes = static_cast<unsigned char>(byte);
      return 1;
    }
    return 0;
  }

private:
  std::string m_name;
  CharacterMap m_map;
};

// Each call goes straight to POCO's writer inside guarded. The writer works on the caller's
// stream, which therefore has to outlive this object.
class cPocoXmlWriter : public cXmlWriter {
public:
  explicit cPocoXmlWriter(std::ostream& stream)
      : m_writer(stream, Poco::XML::XMLWriter::WRITE_XML_DECLARATION | Poco::XML::XMLWriter::PRETTY_PRINT)
  {
  }
  void startDocument() override
  {
    guarded([&] { m_writer.startDocument(); });
  }
  void endDocument() override
  {
    guarded([&] { m_writer.endDocument(); });
  }
  void startElement(const std::string& uri, const std::string& localName, const std::string& qname,
                    const std::vector<sXmlAttribute>& attributes) override
  {
    // The attribute list is built inside the guard too, so a POCO error while filling it is
    // translated as well.
    guarded([&] {
      Poco::XML::AttributesImpl pocoAttributes;
      for (const sXmlAttribute& attribute : attributes)
        pocoAttributes.addAttribute(attribute.uri, attribute.localName, attribute.qname, "CDATA", attribute.value);
      m_writer.startElement(uri, localName, qname, pocoAttributes);
    });
  }
  void endElement(const std::string& uri, const std::string& localName, const std::string& qname) override
  {
    guarded([&] { m_writer.endElement(uri, localName, qname); });
  }
  void characters(const std::string& text) override
  {
    guarded([&] { m_writer.characters(text); });
  }

private:
  // Turns POCO's exceptions into cXmlWriteError, so callers need not know POCO's types; other
  // exceptions pass through unchanged.
  template <typename Call>
  static void guarded(const Call& call)
  {
    try {
      call();
    } catch (const Poco::Exception& e) {
      throw cXmlWriteError(e.displayText());
    }
  }

  Poco::XML::XMLWriter m_writer;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) bool poco_module_parse_json(const std::string& text,
                                                                            sJsonValue& root, std::string& error)
{
  // Starts from an empty tree, since readJson only adds and an earlier result would otherwise mix
  // in.
  root = sJsonValue();
  try {
    Poco::JSON::Parser parser;
    readJson(parser.parse(text), root);
    // On success error keeps whatever it held before, so the return value is what tells the
    // outcome.
    return true;
  } catch (const Poco::Exception& e) {
    // Poco::Exception derives from std::exception, so this handler has to come first for
    // displayText() to be used.
    error = e.displayText();
  } catch (const std::exception& e) {
    error = e.what();
  }
  // A failure during the copy can leave half a tree, which is dropped here.
  root = sJsonValue();
  return false;
}

extern "C" __attribute__((visibility("default"))) bool poco_module_parse_sax(std::istream& stream,
                                                                           cSaxHandler& handler,
                                                                           const std::vector<sSaxEncoding>& encodings,
                                                                           std::string& error)
{
  static Poco::Windows1251Encoding cp1251;
  // The parser keeps bare pointers to the encodings. Declared before it, this vector is destroyed
  // after it, and the unique_ptrs keep each encoding at its address when the vector grows.
  std::vector<std::unique_ptr<cByteTableEncoding>> known;
  Poco::XML::SAXParser parser;
  // With both features on, handlers get the namespace URI and local name as well as the qualified
  // name with its prefix.
  parser.setFeature(Poco::XML::XMLReader::FEATURE_NAMESPACES, true);
  parser.setFeature(Poco::XML::XMLReader::FEATURE_NAMESPACE_PREFIXES, true);
  // External entities are not loaded, so the content comes from the given stream alone.
  parser.setFeature(Poco::XML::XMLReader::FEATURE_EXTERNAL_GENERAL_ENTITIES, false);
  parser.setFeature(Poco::XML::XMLReader::FEATURE_EXTERNAL_PARAMETER_ENTITIES, false);
  // POCO looks the name up as written; these are the spellings files use.
  for (const char* name : {"windows-1251", "Windows-1251", "WINDOWS-1251", "cp1251", "CP1251"})
    parser.addEncoding(name, &cp1251);
  for (const sSaxEncoding& encoding : encodings) {
    known.push_back(std::make_unique<cByteTableEncoding>(encoding));
    for (const std::string& name : encoding.names) parser.addEncoding(name, known.back().get());
  }
  cHandlerBridge bridge(handler);
  parser.setContentHandler(&bridge);
  Poco::XML::InputSource source(stream);
  // Only XMLException and types derived from it become false; any other exception leaves the
  // function. Events passed on before the error are not taken back, so on false the handler may
  // have seen part of the document.
  try {
    parser.parse(&source);
  } catch (const Poco::XML::XMLException& e) {
    error = e.displayText();
    return false;
  }
  return true;
}

// Nothing here keeps track of the new writer, so it belongs to the caller.
extern "C" __attribute__((visibility("default"))) cXmlWriter* poco_module_new_xml_writer(std::ostream& stream)
{
  return new cPocoXmlWriter(stream);
}
