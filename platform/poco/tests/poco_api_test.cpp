// The module's edge: what the program reads of POCO's JSON values, SAX events and XML writer.
#include "platform/poco/poco_api.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Gives the tests the loaded entry points. poco_api keeps its first result, so a module that
// failed to load once stays unavailable for the whole run.
const sPocoApi& poco()
{
  const sPocoApi* api = poco_api();
  EXPECT_NE(api, nullptr);
  return *api;
}

// Finds a member by its exact name, case included; null when it is absent. The pointer leads into
// the object's own children, so it holds only while that vector is unchanged.
const sJsonValue* child(const sJsonValue& object, const std::string& name)
{
  for (const sJsonValue& member : object.children)
    if (member.name == name) return &member;
  return nullptr;
}

TEST(PocoApiJson, ValuesCarryTheirReadings)
{
  sJsonValue root;
  std::string error;
  ASSERT_TRUE(poco().parseJson(
      R"({"int":42,"neg":-7,"big":18446744073709551615,"frac":2.5,"whole":3.0,"text":"x","yes":true,"no":false,)"
      R"("none":null,"list":[1,{"a":"b"}],"twice":1,"twice":2})",
      root, error))
      << error;
  ASSERT_EQ(root.kind, sJsonValue::eObject);
  // The "list" member is checked by itself below. "big" is 2^64 - 1, past the signed 64-bit limit
  // of 9223372036854775807, so it keeps its decimal text but has no integer. 3.0 has no fractional
  // part, so it reads as the integer 3 and the text "3".
  const struct {
    const char* name;
    sJsonValue::eKind kind;
    std::optional<std::string> scalarText;
    std::optional<int64_t> integer;
    bool truth;
  } cases[] = {
      {"int", sJsonValue::eNumber, "42", 42, false},
      {"neg", sJsonValue::eNumber, "-7", -7, false},
      {"big", sJsonValue::eNumber, "18446744073709551615", std::nullopt, false},
      {"frac", sJsonValue::eNumber, "2.5", std::nullopt, false},
      {"whole", sJsonValue::eNumber, "3", 3, false},
      {"text", sJsonValue::eString, "x", std::nullopt, false},
      {"yes", sJsonValue::eBoolean, std::nullopt, std::nullopt, true},
      {"no", sJsonValue::eBoolean, std::nullopt, std::nullopt, false},
      {"none", sJsonValue::eNull, std::nullopt, std::nullopt, false},
      {"twice", sJsonValue::eNumber, "2", 2, false},
  };
  for (const auto& expected : cases) {
    SCOPED_TRACE(expected.name);
    const sJsonValue* value = child(root, expected.name);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->kind, expected.kind);
    EXPECT_EQ(value->scalarText, expected.scalarText);
    EXPECT_EQ(value->integer, expected.integer);
    EXPECT_EQ(value->truth, expected.truth);
  }
  // Twelve members are written but eleven remain: "twice" counts once, with its later value 2.
  EXPECT_EQ(root.children.size(), 11u);
  const sJsonValue* list = child(root, "list");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->kind, sJsonValue::eArray);
  ASSERT_EQ(list->children.size(), 2u);
  ASSERT_EQ(list->children[1].kind, sJsonValue::eObject);
  EXPECT_EQ(child(list->children[1], "a")->text, "b");
}

TEST(PocoApiJson, TextThatIsNoJsonIsNullWithTheParsersMessage)
{
  for (const char* text : {"", "{\"a\":", "not json", "[1,]"}) {
    SCOPED_TRACE(text);
    sJsonValue root;
    // Starts from a kind other than null, so the check below proves that a failed parse resets the
    // root.
    root.kind = sJsonValue::eArray;
    std::string error;
    EXPECT_FALSE(poco().parseJson(text, root, error));
    EXPECT_EQ(root.kind, sJsonValue::eNull);
    EXPECT_FALSE(error.empty());
  }
}

// Writes down the events as one line each.
class cEventLog : public cSaxHandler {
public:
  std::string log;
  void setDocumentLocator(const cSaxLocator* locator) override { m_locator = locator; }
  void startDocument() override { log += "start\n"; }
  void endDocument() override { log += "end\n"; }
  void startElement(const std::string& uri, const std::string& localName, const std::string& qname,
                    const cSaxAttributes& attributes) override
  {
    log += "<" + localName + " " + qname + " {" + uri + "}";
    for (int i = 0; i < attributes.getLength(); ++i)
      log += " " + attributes.getLocalName(i) + "{" + attributes.getURI(i) + "}=" + attributes.getValue(i);
    // -1 marks an element reported before a locator was set.
    log += " line " + std::to_string(m_locator != nullptr ? m_locator->getLineNumber() : -1) + "\n";
  }
  void endElement(const std::string&, const std::string& localName, const std::string&) override
  {
    log += ">" + localName + "\n";
  }
  // The text begins at ch + start and is bounded by length alone, so no terminating zero is relied
  // on. A line end is added per call, so a newline in the document puts two line ends in the log.
  void characters(const char ch[], int start, int length) override { log += std::string(ch + start, length) + "\n"; }
  void ignorableWhitespace(const char[], int, int) override {}
  void processingInstruction(const std::string& target, const std::string& data) override
  {
    log += "?" + target + " " + data + "\n";
  }
  void startPrefixMapping(const std::string& prefix, const std::string& uri) override
  {
    log += "+" + prefix + "=" + uri + "\n";
  }
  void endPrefixMapping(const std::string& prefix) override { log += "-" + prefix + "\n"; }
  void skippedEntity(const std::string& name) override { log += "&" + name + "\n"; }

private:
  const cSaxLocator* m_locator = nullptr;
};

TEST(PocoApiSax, EventsArriveWithNamespacesAndTheGivenEncodings)
{
  // A made-up code page whose byte 0xC1 is U+0436 (zhe).
  sSaxEncoding table;
  table.canonicalName = "X-TEST";
  table.names = {"x-test"};
  // Bytes below 0x80 stand for themselves so that the markup, which is ASCII, can be read; the
  // rest start as unmapped. The one exception has to be set after this loop, which would otherwise
  // overwrite it with -1.
  for (int byte = 0; byte < 256; ++byte) table.codePoints[byte] = byte < 0x80 ? byte : -1;
  table.codePoints[0xC1] = 0x0436;
  std::istringstream xml(
      "<?xml version=\"1.0\" encoding=\"x-test\"?>\n<b xmlns=\"urn:b\" xmlns:l=\"urn:l\">\n"
      "<p l:type=\"note\">\xC1</p><?pi data?></b>");
  cEventLog events;
  std::string error;
  ASSERT_TRUE(poco().parseSax(xml, events, {table}, error)) << error;
  EXPECT_EQ(events.log,
            "start\n+=urn:b\n+l=urn:l\n<b b {urn:b} line 2\n\n\n<p p {urn:b} type{urn:l}=note line 3\n"
            "\xD0\xB6\n>p\n?pi data\n>b\n-l\n-\nend\n");
}

TEST(PocoApiSax, MarkupNotWellFormedFailsWithTheParsersMessage)
{
  std::istringstream windows1251("<?xml version=\"1.0\" encoding=\"windows-1251\"?><a>\xC0</a>");
  cEventLog events;
  std::string error;
  ASSERT_TRUE(poco().parseSax(windows1251, events, {}, error)) << error;
  // Byte C0 is U+0410 in Windows-1251, which is D0 90 in UTF-8; it is decoded although no encoding
  // was passed in.
  EXPECT_NE(events.log.find("\xD0\x90"), std::string::npos) << events.log;
  std::istringstream broken("<a><b></a>");
  EXPECT_FALSE(poco().parseSax(broken, events, {}, error));
  EXPECT_FALSE(error.empty());
}

TEST(PocoApiWriter, WritesPrettyXmlAndRaisesItsOwnErrors)
{
  std::ostringstream out;
  std::unique_ptr<cXmlWriter> writer(poco().newXmlWriter(out));
  writer->startDocument();
  // The qualified name is empty here, so the tag is written from the local name.
  writer->startElement("", "player", "", {{"", "shBoard", "shBoard", "3"}});
  writer->startElement("", "serial", "", {});
  writer->characters("a<b");
  writer->endElement("", "serial", "");
  writer->endElement("", "player", "");
  writer->endDocument();
  EXPECT_EQ(out.str(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<player shBoard=\"3\">\n"
                       "\t<serial>a&lt;b</serial>\n</player>\n");

  std::ostringstream mismatched;
  writer.reset(poco().newXmlWriter(mismatched));
  writer->startDocument();
  writer->startElement("", "a", "", {});
  // The open element is "a", so ending "b" is a mismatch, and it must surface as the program's own
  // exception type.
  EXPECT_THROW(writer->endElement("", "b", ""), cXmlWriteError);
}

}  // namespace
