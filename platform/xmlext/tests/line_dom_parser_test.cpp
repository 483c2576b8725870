#include "platform/xmlext/cLineDomParser.h"

#include <libxml++/document.h>
#include <libxml++/exceptions/parse_error.h>
#include <libxml++/nodes/element.h>
#include <libxml++/nodes/textnode.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Records every line number it is told; answers 0 at `abandonAt` (0: never).
struct LineLog {
  std::vector<int> lines;
  int abandonAt = 0;
  static int callback(int line, void* context)
  {
    auto* self = static_cast<LineLog*>(context);
    self->lines.push_back(line);
    return line == self->abandonAt ? 0 : 1;
  }
};

std::vector<int> oneTo(int count)
{
  std::vector<int> out;
  for (int i = 1; i <= count; ++i) out.push_back(i);
  return out;
}

// The text of every element named `name`, in document order.
void collectTexts(const xmlpp::Node* node, const std::string& name, std::vector<std::string>& out)
{
  if (const auto* element = dynamic_cast<const xmlpp::Element*>(node)) {
    if (element->get_name() == name) {
      const xmlpp::TextNode* text = element->get_child_text();
      out.push_back(text ? std::string(text->get_content()) : std::string());
    }
  }
  for (const xmlpp::Node* child : node->get_children()) collectTexts(child, name, out);
}

std::vector<std::string> textsOf(cLineDomParser& parser, const std::string& name)
{
  std::vector<std::string> out;
  const xmlpp::Document* document = parser.get_document();
  if (document != nullptr && document->get_root_node() != nullptr) collectTexts(document->get_root_node(), name, out);
  return out;
}

struct LineCase {
  const char* label;
  std::string bytes;
  int lineCount;
  std::vector<std::string> texts;  // of the <t> elements
  int lineOfLast;                  // the line libxml2 gives the last <t>
};

class XmlLineParseTest : public ::testing::TestWithParam<LineCase> {};

// The callback hears every line once, in order, before it is fed; the line feeds reach the
// parser (so libxml2's own line numbers agree with the callback's) and the text is intact
// whatever the encoding and however a character straddles two lines.
TEST_P(XmlLineParseTest, ReportsEveryLineAndBuildsTheDocument)
{
  const LineCase& c = GetParam();
  std::istringstream stream(c.bytes);
  cLineDomParser parser;
  LineLog log;
  ASSERT_TRUE(parser.parse_stream_lines(stream, LineLog::callback, &log));
  EXPECT_EQ(log.lines, oneTo(c.lineCount));
  EXPECT_EQ(textsOf(parser, "t"), c.texts);
  ASSERT_NE(parser.get_document(), nullptr);
  const xmlpp::Node* root = parser.get_document()->get_root_node();
  ASSERT_NE(root, nullptr);
  const xmlpp::Node* last = nullptr;
  for (const xmlpp::Node* child : root->get_children("t")) last = child;
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->get_line(), c.lineOfLast);
}

std::string utf16le(const std::u16string& text, bool bom)
{
  std::string out = bom ? std::string("\xFF\xFE", 2) : std::string();
  for (char16_t unit : text) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, XmlLineParseTest,
    ::testing::Values(
        LineCase{"lf", "<?xml version=\"1.0\"?>\n<r>\n<t>один</t>\n<t>два</t>\n</r>\n", 5, {"один", "два"}, 4},
        LineCase{"no_final_feed", "<r>\n<t>a</t>\n\n<t>b</t></r>", 4, {"a", "b"}, 4},
        LineCase{"crlf", "<r>\r\n<t>a</t>\r\n<t>b\r\nc</t>\r\n</r>\r\n", 5, {"a", "b\nc"}, 3},
        LineCase{"one_line", "<r><t>x</t></r>", 1, {"x"}, 1},
        LineCase{"short_first_lines", "<r\n>\n<t\n>y</t></r>\n", 4, {"y"}, 4},
        LineCase{"utf8_bom", "\xEF\xBB\xBF<r>\n<t>ёж</t>\n</r>\n", 3, {"ёж"}, 2},
        // White space and a byte-order mark before the declaration, as editors and servers
        // leave them: passed over, and the nodes keep the lines of the file.
        LineCase{"blank_lines_before_declaration", "\r\n\n  <?xml version=\"1.0\"?>\n<r>\n<t>a</t>\n</r>\n", 6, {"a"}, 5},
        LineCase{"blank_line_and_bom_before_declaration",
                 "\n\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><r><t>b</t>\n<t>c</t></r>", 3, {"b", "c"}, 3},
        LineCase{"cp1251_declared",
                 "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<r>\n<t>\xCF\xF0\xE8\xE2\xE5\xF2</t>\n</r>\n", 4,
                 {"Привет"}, 3},
        // In UTF-16 every line feed's second byte opens the next "line".
        LineCase{"utf16le_bom", utf16le(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<r>\n<t>Мир\U0001F600</t>\n</r>\n", true),
                 5, {"Мир\U0001F600"}, 3}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.label); });

TEST(XmlLineParseControl, ParsesWithoutCallback)
{
  std::istringstream stream("<r>\n<t>a</t>\n</r>\n");
  cLineDomParser parser;
  ASSERT_TRUE(parser.parse_stream_lines(stream, nullptr, nullptr));
  EXPECT_EQ(textsOf(parser, "t"), std::vector<std::string>{"a"});
}

// A zero answer stops at once: no later line is asked about or read, no document is kept,
// nothing is thrown even when the rest would be malformed, and the parser can be used again.
TEST(XmlLineParseControl, CallbackZeroAbandonsTheParse)
{
  for (int abandonAt : {1, 2, 4}) {
    SCOPED_TRACE(abandonAt);
    std::istringstream stream("<r>\n<t>a</t>\n<t>b</t>\n</broken>\nafter\n");
    cLineDomParser parser;
    LineLog log;
    log.abandonAt = abandonAt;
    EXPECT_FALSE(parser.parse_stream_lines(stream, LineLog::callback, &log));
    EXPECT_EQ(log.lines, oneTo(abandonAt));
    EXPECT_EQ(parser.get_document(), nullptr);
    std::string rest((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), 5 - abandonAt);

    std::istringstream again("<r><t>c</t></r>");
    EXPECT_TRUE(parser.parse_stream_lines(again, nullptr, nullptr));
    EXPECT_EQ(textsOf(parser, "t"), std::vector<std::string>{"c"});
  }
}

TEST(XmlLineParseControl, NextParseReplacesTheDocument)
{
  cLineDomParser parser;
  std::istringstream first("<r><t>1</t></r>");
  ASSERT_TRUE(parser.parse_stream_lines(first, nullptr, nullptr));
  std::istringstream second("<r><t>2</t><t>3</t></r>");
  ASSERT_TRUE(parser.parse_stream_lines(second, nullptr, nullptr));
  EXPECT_EQ(textsOf(parser, "t"), (std::vector<std::string>{"2", "3"}));
  std::istringstream broken("<r>");
  EXPECT_THROW(parser.parse_stream_lines(broken, nullptr, nullptr), xmlpp::parse_error);
  EXPECT_EQ(parser.get_document(), nullptr);
}

struct ErrorCase {
  const char* label;
  std::string bytes;
  int lineCount;
  int error;  // libxml2's number for the last error
};

class XmlLineParseErrorTest : public ::testing::TestWithParam<ErrorCase> {};

// Every line is still read and reported; the failure comes at the end with libxml2's number.
TEST_P(XmlLineParseErrorTest, ThrowsLibxmlErrorAfterTheLastLine)
{
  const ErrorCase& c = GetParam();
  std::istringstream stream(c.bytes);
  cLineDomParser parser;
  LineLog log;
  try {
    parser.parse_stream_lines(stream, LineLog::callback, &log);
    ADD_FAILURE() << "no exception";
  } catch (const xmlpp::parse_error& e) {
    EXPECT_EQ(std::string(e.what()), "libxml error " + std::to_string(c.error));
  }
  EXPECT_EQ(log.lines, oneTo(c.lineCount));
  EXPECT_EQ(parser.get_document(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Malformed, XmlLineParseErrorTest,
    ::testing::Values(ErrorCase{"empty", "", 0, XML_ERR_DOCUMENT_END},
                      ErrorCase{"blank_lines", "\n\n", 2, XML_ERR_DOCUMENT_END},
                      ErrorCase{"mismatch_on_last_line", "<r>\n<t>a</t>\n<t>b</t>\n</q>\n", 4, XML_ERR_TAG_NAME_MISMATCH},
                      ErrorCase{"unclosed", "<r>\n<t>a</t>\n", 2, XML_ERR_DOCUMENT_END},
                      ErrorCase{"two_roots", "<r/>\n<r/>\n", 2, XML_ERR_DOCUMENT_END},
                      ErrorCase{"bad_utf8", "<r>\xC3\x28</r>\n", 1, XML_ERR_INVALID_CHAR},
                      // Bytes the declared encoding cannot convert halt the parser without
                      // marking the document: only xmlParseChunk's answer tells.
                      ErrorCase{"not_the_declared_encoding",
                                "<?xml version=\"1.0\" encoding=\"UTF-7\"?>\n<r>\xD0\xA1\xD1\x82</r>\n", 2,
                                XML_ERR_INVALID_ENCODING}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.label); });

// Files next to the document that a hostile document names.
class XmlLineParseSafetyTest : public ::testing::Test {
protected:
  XmlLineParseSafetyTest()
  {
    char pattern[] = "/tmp/xmlext_XXXXXX";
    m_dir = mkdtemp(pattern);
    std::ofstream(m_dir / "secret.txt") << "SECRET-CONTENT";
    std::ofstream(m_dir / "evil.dtd") << "<!ENTITY leak \"DTD-CONTENT\">\n<!ATTLIST t added CDATA \"DEFAULT\">\n";
    s_loads = 0;
    m_previousLoader = xmlGetExternalEntityLoader();
    xmlSetExternalEntityLoader(countingLoader);
    // Even a process that switched these defaults on must not get them in our parser.
    m_previousSubstitute = xmlSubstituteEntitiesDefault(1);
    m_previousLoadDtd = xmlLoadExtDtdDefaultValue;
    xmlLoadExtDtdDefaultValue = XML_DETECT_IDS | XML_COMPLETE_ATTRS;
  }
  ~XmlLineParseSafetyTest() override
  {
    xmlLoadExtDtdDefaultValue = m_previousLoadDtd;
    xmlSubstituteEntitiesDefault(m_previousSubstitute);
    xmlSetExternalEntityLoader(m_previousLoader);
    std::filesystem::remove_all(m_dir);
  }

  static xmlParserInputPtr countingLoader(const char* url, const char* id, xmlParserCtxtPtr context)
  {
    ++s_loads;
    return s_previous(url, id, context);
  }

  std::string fileUrl(const char* name) const { return "file://" + (m_dir / name).string(); }

  std::filesystem::path m_dir;
  xmlExternalEntityLoader m_previousLoader = nullptr;
  int m_previousSubstitute = 0;
  int m_previousLoadDtd = 0;
  static inline int s_loads = 0;
  static inline xmlExternalEntityLoader s_previous = xmlGetExternalEntityLoader();
};

TEST_F(XmlLineParseSafetyTest, ExternalEntitiesAndDtdsAreNeverRead)
{
  const std::string documents[] = {
      "<!DOCTYPE r [<!ENTITY e SYSTEM \"" + fileUrl("secret.txt") + "\">]>\n<r><t>&e;</t></r>\n",
      "<!DOCTYPE r SYSTEM \"" + fileUrl("evil.dtd") + "\">\n<r><t added=\"x\">&leak;</t><t/></r>\n",
      "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + fileUrl("evil.dtd") + "\"> %p;]>\n<r><t>&leak;</t></r>\n",
      "<!DOCTYPE r PUBLIC \"-//X//Y//EN\" \"http://127.0.0.1:9/x.dtd\">\n<r><t>&leak;</t></r>\n",
  };
  for (const std::string& document : documents) {
    SCOPED_TRACE(document);
    std::istringstream stream(document);
    cLineDomParser parser;
    std::string content;
    try {
      if (parser.parse_stream_lines(stream, nullptr, nullptr) && parser.get_document() != nullptr)
        content = parser.get_document()->write_to_string();
    } catch (const xmlpp::parse_error&) {
      // An entity left undefined may be reported; what matters is what was read.
    }
    EXPECT_EQ(content.find("SECRET-CONTENT"), std::string::npos);
    EXPECT_EQ(content.find("DTD-CONTENT"), std::string::npos);
    EXPECT_EQ(content.find("DEFAULT"), std::string::npos);
  }
  EXPECT_EQ(s_loads, 0);
}

// White space between elements stays in the tree even when the process asked libxml2 to drop it.
TEST(XmlLineParseControl, BlanksBetweenElementsAreKept)
{
  const int previous = xmlKeepBlanksDefault(0);
  std::istringstream stream("<r>\n  <t>a</t>  <t>b</t>\n</r>\n");
  cLineDomParser parser;
  const bool parsed = parser.parse_stream_lines(stream, nullptr, nullptr);
  xmlKeepBlanksDefault(previous);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parser.get_document()->get_root_node()->get_children().size(), 5u);
}

// An internal entity stays a reference in the tree.
TEST_F(XmlLineParseSafetyTest, InternalEntitiesStayReferences)
{
  std::istringstream stream("<!DOCTYPE r [<!ENTITY e \"inner\">]>\n<r><t>&e;</t></r>\n");
  cLineDomParser parser;
  ASSERT_TRUE(parser.parse_stream_lines(stream, nullptr, nullptr));
  const std::string content = parser.get_document()->write_to_string();
  EXPECT_NE(content.find("<t>&e;</t>"), std::string::npos) << content;
}

}  // namespace
