// What the program uses of POCO: the JSON reader of the music and TV services, the SAX parser
// of the FictionBook, EPUB and ODT converters and the XML writer of the settings export. POCO
// lives in a module of its own, loaded when one of them is first used, so that POCO and expat
// stay out of the program's start and out of its memory until a mode needs them. The types
// here are POCO's, read into the program's own form at the module's edge.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A JSON value as POCO's parser read it, with the readings the services make of a value done
// at the parse: null stands for JSON null and for text that is no JSON.
struct sJsonValue {
  enum eKind : int { eNull, eBoolean, eNumber, eString, eObject, eArray };
  eKind kind = eNull;
  std::string name;                       // the member's name, inside an object
  std::string text;                       // a string's value
  std::optional<std::string> scalarText;  // a string as it stands or a number in decimal
  std::optional<int64_t> integer;         // a number without a fraction that fits 64 bits
  bool truth = false;                     // the value true
  std::vector<sJsonValue> children;       // an object's members (names unique) or an array's items
};

// The attributes of an element as the SAX parser reports them.
class cSaxAttributes {
public:
  virtual int getLength() const = 0;
  virtual const std::string& getURI(int i) const = 0;
  virtual const std::string& getLocalName(int i) const = 0;
  virtual const std::string& getValue(int i) const = 0;

protected:
  ~cSaxAttributes() = default;
};

// Where the parser is in the document.
class cSaxLocator {
public:
  virtual std::string getSystemId() const = 0;
  virtual int getLineNumber() const = 0;
  virtual int getColumnNumber() const = 0;

protected:
  ~cSaxLocator() = default;
};

// The events of a SAX parse, as POCO's content handler has them.
class cSaxHandler {
public:
  virtual ~cSaxHandler() = default;
  virtual void setDocumentLocator(const cSaxLocator* locator) = 0;
  virtual void startDocument() = 0;
  virtual void endDocument() = 0;
  virtual void startElement(const std::string& uri, const std::string& localName, const std::string& qname,
                            const cSaxAttributes& attributes) = 0;
  virtual void endElement(const std::string& uri, const std::string& localName, const std::string& qname) = 0;
  virtual void characters(const char ch[], int start, int length) = 0;
  virtual void ignorableWhitespace(const char ch[], int start, int length) = 0;
  virtual void processingInstruction(const std::string& target, const std::string& data) = 0;
  virtual void startPrefixMapping(const std::string& prefix, const std::string& uri) = 0;
  virtual void endPrefixMapping(const std::string& prefix) = 0;
  virtual void skippedEntity(const std::string& name) = 0;
};

// A single-byte encoding the parser is to know besides expat's own: the spellings of its name
// that documents use, and the code point of each byte (-1 for none).
struct sSaxEncoding {
  std::string canonicalName;
  std::vector<std::string> names;
  int codePoints[256];
};

// What the XML writer raises: POCO's message (its display text).
class cXmlWriteError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// An attribute to write: namespace URI, local name, qualified name, value (type CDATA).
struct sXmlAttribute {
  std::string uri;
  std::string localName;
  std::string qname;
  std::string value;
};

// POCO's XML writer over a stream, with the XML declaration and pretty printing; its calls
// raise cXmlWriteError. Ended by delete.
class cXmlWriter {
public:
  virtual ~cXmlWriter() = default;
  virtual void startDocument() = 0;
  virtual void endDocument() = 0;
  virtual void startElement(const std::string& uri, const std::string& localName, const std::string& qname,
                            const std::vector<sXmlAttribute>& attributes) = 0;
  virtual void endElement(const std::string& uri, const std::string& localName, const std::string& qname) = 0;
  virtual void characters(const std::string& text) = 0;
};

// The module's entry points.
struct sPocoApi {
  // Parses JSON text; false with the parser's message when it is no JSON.
  bool (*parseJson)(const std::string& text, sJsonValue& root, std::string& error);
  // Parses XML from the stream into the handler with namespaces and prefixes reported and no
  // external entity, Windows-1251 and the given encodings known besides expat's own; false with the parser's message when the markup is not well-formed.
  // Exceptions the handler raises pass.
  bool (*parseSax)(std::istream& stream, cSaxHandler& handler, const std::vector<sSaxEncoding>& encodings,
                   std::string& error);
  // A new writer over the stream.
  cXmlWriter* (*newXmlWriter)(std::ostream& stream);
};

// The module, loaded on the first call; null when it cannot be loaded (said on stderr).
const sPocoApi* poco_api();
