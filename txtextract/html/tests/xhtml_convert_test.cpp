// ConvertXHTML2Txt on small pages and office bodies written as other programs write them.
#include "testsupport/cTempDeviceRoot.h"
#include "txtextract/txtextract.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace xhtml_convert_test {

namespace {

constexpr const char* kSource = "/Internal Card/page.html";
constexpr const char* kText = "/Internal Card/page.txt";
constexpr const char* kUtf8Declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// The title "T" stands before the body, so a case also fails if head text leaks into the output.
std::string html(const std::string& body) { return "<html><head><title>T</title></head><body>" + body + "</body></html>"; }

// The section properties after the paragraphs are tags without text and add nothing to the
// expected result.
std::string docx(const std::string& paragraphs)
{
  return std::string(kUtf8Declaration) +
         "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>" +
         paragraphs + "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:body></w:document>";
}

// Every case reuses the same two paths. Append is 0, so the destination is emptied first and no
// text is left from the case before.
std::string convert(const cTempDeviceRoot& root, const std::string& source)
{
  root.writeFile(kSource, source);
  // Not an ASSERT, because GoogleTest's fatal assertions need a function that returns void.
  EXPECT_EQ(ConvertXHTML2Txt(kSource, kText, 0, nullptr), 1);
  return root.readFile(kText);
}

struct Case {
  const char* name;
  std::string source;
  std::string text;
};

void runCases(const std::vector<Case>& cases)
{
  const cTempDeviceRoot root;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(convert(root, c.source), c.text);
  }
}

}  // namespace

TEST(TxtExtractXhtml, OnlyTheBodyIsText)
{
  // Script text is dropped until the closing tag, even around the "<b>" in its string. A tag
  // ending in "/>" must not start skipping, or the "b" after it would be lost. Names are compared
  // in lower case, so "<STYLE>" counts too.
  runCases({
      {"before and after the body", "<html><head><title>Title</title></head>Before<body class=\"b\">In</body>After</html>",
       "In"},
      {"no body at all", "<html><p>Nothing</p></html>", ""},
      {"script", html("a<script type=\"text/javascript\">var x = \"<b>\";</script>b"), "ab"},
      {"self-closed script", html("a<script src=\"x.js\"/>b"), "ab"},
      {"noscript and style", html("a<noscript>n</noscript>b<STYLE>p { }</STYLE>c"), "abc"},
      {"unterminated tag", html("a") + "<b c", "a"},
      {"stray >", html("a>b"), "ab"},
      {"bare < and & around the body", "a < b & c<body>in</body>a < b & c", "in"},
  });
}

TEST(TxtExtractXhtml, BlockAndInlineEnds)
{
  // The end of a paragraph or heading writes nothing. A cell end writes a blank and a row end a
  // line feed, so the cells c and d give "c d " and then the line feed.
  runCases({
      {"paragraphs run together", html("<p>One.</p><p>Two.</p><h1>Three</h1>"), "One.Two.Three"},
      {"br forms", html("<p>One<br>Two<br/>Three<br />Four<BR class=\"x\"/>Five</p>"), "One\nTwo\nThree\nFour\nFive"},
      {"lines", html("<div>a</div><ul><li>b</li></ul><table><tr><td>c</td><td>d</td></tr></table>"), "a\nb\nc d \n"},
      {"spaces", html("<a href=\"x\">a</a><span>b</span><i>c</i>d"), "a b c d"},
  });
}

TEST(TxtExtractXhtml, EncodingsAndCharacters)
{
  const std::string cyrillic = "\xD0\x90\xD1\x8F";  // А я in UTF-8
  // A four-byte sequence decodes to 0x1F600, which is above 0xFFFF, and is left out whole. When a
  // sequence is cut short, the byte that breaks it is kept: D0 followed by "z" gives "z". A
  // character the code page lacks, such as U+00E9, leaves nothing, so only the blank before it and
  // the full stop remain.
  runCases({
      {"UTF-8 declared", std::string(kUtf8Declaration) + html(cyrillic), "\xC0\xFF"},
      {"nothing declared", html(cyrillic), cyrillic},
      {"declaration without encoding", "<?xml version=\"1.0\"?>" + html(cyrillic), "\xC0\xFF"},
      {"meta charset", "<html><head><meta charset=\"utf-8\"/></head><body>" + cyrillic + "</body></html>", "\xC0\xFF"},
      {"meta content type",
       "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\"></head><body>\xC0\xFF"
       "</body></html>",
       "\xC0\xFF"},
      {"code page signs", std::string(kUtf8Declaration) + html("\xE2\x82\xAC \xE2\x84\x96 \xEF\xBF\xBD \xC3\xA9."),
       "\x88 \xB9 \x98 ."},
      {"outside the basic plane", std::string(kUtf8Declaration) + html("a\xF0\x9F\x98\x80z"), "az"},
      {"stray continuation byte", std::string(kUtf8Declaration) + html("\xD0\x90\x80\x80z"), "\xC0z"},
      {"sequence cut short", std::string(kUtf8Declaration) + html("\xD0z\xE2\x82y"), "zy"},
  });
}

TEST(TxtExtractXhtml, Entities)
{
  // "&#1040;" has four digits and the value 0x410, which maps to 0xC0. "&#x410;" stops at the "x"
  // with value 0, and a zero byte is never written. "&verylong" is nine characters, so the next
  // "n" no longer fits and the run becomes text. Bytes held as an entity are still undecoded, so
  // writing them as text sends them through the UTF-8 decoder.
  runCases({
      {"decimal", html("&#1040;&#1103;&#65;"), "\xC0\xFF" "A"},
      {"hexadecimal and five digits give nothing", html("[&#x410;&#x41;&#12345;]"), "[]"},
      {"named", html("&amp;&lt;&gt;&quot;&nbsp;&AMP;"), "&<>\" &"},
      {"unknown names give nothing", html("[&apos;&hellip;]"), "[]"},
      {"bare ampersand", html("Tom & Jerry; AT&T"), "Tom & Jerry; AT&T"},
      {"unfinished entity", html("Tom &amp Jerry"), "Tom &amp Jerry"},
      {"too long for an entity", html("a&verylongname;b"), "a&verylongname;b"},
      {"two ampersands", html("a&&amp;b"), "a&&b"},
      {"entity cut by a tag", html("a &b<i>c</i>"), "a &bc "},
      {"entity at the end of the file", "<html><body>a&b", "a&b"},
      {"entity text in UTF-8", std::string(kUtf8Declaration) + html("&\xD0\x90 x"), "&\xC0 x"},
  });
}

TEST(TxtExtractXhtml, BareLessThanIsText)
{
  // The byte after "<" decides: a blank, a digit or "=" turns it back into text. At the end of the
  // file no byte follows, and finish() writes the waiting "<".
  runCases({
      {"blank", html("a < b"), "a < b"},
      {"equals", html("x <= y"), "x <= y"},
      {"digit", html("i <5"), "i <5"},
      {"at the end of the file", "<html><body>a<", "a<"},
      {"a tag still closes", html("a <b>bold</b> c"), "a bold c"},
  });
}

TEST(TxtExtractXhtml, OfficeBodies)
{
  // Run ends write nothing, so "Hel" and "lo" join, and only "</w:p>" ends the line. In the ODT
  // case "</text:span>" does not contain "</span>" and adds no blank; the one in "Part one" comes
  // from "<text:s/>". The "<style:style>" elements must not start skipping, or the body would come
  // out empty.
  runCases({
      {"DOCX runs of one paragraph share its line",
       docx("<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>Hel</w:t></w:r><w:r><w:rPr><w:b/></w:rPr>"
            "<w:t>lo</w:t></w:r></w:p><w:p><w:r><w:t xml:space=\"preserve\">World </w:t></w:r></w:p>"),
       "Hello\nWorld \n"},
      {"DOCX breaks, tabs and field codes",
       docx("<w:p><w:r><w:t>a</w:t><w:br/><w:t>b</w:t><w:tab/><w:t>c</w:t></w:r><w:r><w:fldChar w:fldCharType=\"begin\"/>"
            "</w:r><w:r><w:instrText xml:space=\"preserve\"> PAGEREF _Toc1 \\h </w:instrText></w:r><w:r><w:t>3</w:t>"
            "</w:r><w:del w:id=\"1\"><w:r><w:delText>gone</w:delText></w:r></w:del></w:p>"),
       "a\nb c3\n"},
      {"DOCX entities and Cyrillic", docx("<w:p><w:r><w:t>\xD0\x90 &amp; &lt;\xD1\x8F&gt;</w:t></w:r></w:p>"),
       "\xC0 & <\xFF>\n"},
      {"ODT styles before the body, headings and spans",
       std::string(kUtf8Declaration) +
           "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:automatic-styles>"
           "<style:style style:name=\"P1\" style:family=\"paragraph\"><style:text-properties fo:font-weight=\"bold\"/>"
           "</style:style></office:automatic-styles><office:body><office:text><text:sequence-decls/>"
           "<text:h text:outline-level=\"1\">Title</text:h><text:p text:style-name=\"P1\">Par<text:span "
           "text:style-name=\"T1\">t</text:span><text:s/>one<text:line-break/>two<text:tab/>three</text:p>"
           "</office:text></office:body></office:document-content>",
       "Title\nPart one\ntwo three\n"},
  });
}

TEST(TxtExtractXhtml, CharactersAndEntitiesAcrossBlockEnds)
{
  // Rounds of seven and eleven bytes, so that letters, entities and tags fall across the
  // 512-byte blocks.
  std::string body;
  std::string text;
  // An even round gives the letter and "&", an odd one the letter and the blank that "</i>"
  // writes.
  for (int i = 0; i < 300; ++i) {
    body += i % 2 == 0 ? "\xD0\x90&amp;" : "<i>\xD1\x8F</i>";
    text += i % 2 == 0 ? "\xC0&" : "\xFF ";
  }
  runCases({{"rounds", std::string(kUtf8Declaration) + html(body), text}});
}

TEST(TxtExtractXhtml, AppendAddsToAnExistingText)
{
  const cTempDeviceRoot root;
  root.writeFile(kSource, html("two"));
  // Appending needs an existing file: the call fails and must not create one.
  EXPECT_EQ(ConvertXHTML2Txt(kSource, kText, 1, nullptr), 0);
  EXPECT_FALSE(root.exists(kText));

  root.writeFile(kText, "one\n");
  EXPECT_EQ(ConvertXHTML2Txt(kSource, kText, 1, nullptr), 1);
  EXPECT_EQ(root.readFile(kText), "one\ntwo");
  EXPECT_EQ(ConvertXHTML2Txt(kSource, kText, 0, nullptr), 1);
  EXPECT_EQ(root.readFile(kText), "two");

  // The source is opened first, so when it is missing the destination is not touched.
  EXPECT_EQ(ConvertXHTML2Txt("/Internal Card/missing.html", kText, 0, nullptr), 0);
  EXPECT_EQ(ConvertXHTML2Txt(kSource, "/Internal Card/no folder/page.txt", 0, nullptr), 0);
}

namespace {

std::vector<int> g_percents;
// The number of the progress call that cancels, counted from 1. With 0 none does, since the list
// already holds an entry when it is compared.
int g_cancelAt = 0;

void recordProgress(int percent, unsigned char* cancel)
{
  // The converter clears the flag before each call, so a callback that leaves it alone lets the
  // conversion go on.
  EXPECT_EQ(*cancel, 0);
  g_percents.push_back(percent);
  if (static_cast<int>(g_percents.size()) == g_cancelAt) *cancel = 1;
}

}  // namespace

TEST(TxtExtractXhtml, ProgressAfterEveryBlockAndCancel)
{
  const cTempDeviceRoot root;
  // 1300 bytes: two full blocks of 512 and a rest.
  std::string page = html(std::string(1300 - html("").size(), 'x'));
  ASSERT_EQ(page.size(), 1300u);
  root.writeFile(kSource, page);

  g_percents.clear();
  g_cancelAt = 0;
  EXPECT_EQ(ConvertXHTML2Txt(kSource, kText, 0, &recordProgress), 1);
  // The 0 comes before any reading. Then 512 * 100 / 1300 gives 39 and 1024 * 100 / 1300 gives 78,
  // both rounded down, and the last 276 bytes make 100.
  EXPECT_EQ(g_percents, (std::vector<int>{0, 39, 78, 100}));

  g_percents.clear();
  g_cancelAt = 2;
  EXPECT_EQ(ConvertXHTML2Txt(kSource, kText, 0, &recordProgress), 0);
  EXPECT_EQ(g_percents, (std::vector<int>{0, 39}));
  // The first block's text stays written.
  const size_t prefix = html("").find("</body>");
  // The markup up to the end of "<body>" takes 41 bytes of the first block, which leaves 471
  // letters.
  EXPECT_EQ(root.readFile(kText), std::string(512 - prefix, 'x'));

  g_percents.clear();
  g_cancelAt = 1;
  EXPECT_EQ(ConvertXHTML2Txt(kSource, kText, 0, &recordProgress), 0);
  // The cancel at 0 percent comes after the destination was opened, so the earlier text is already
  // gone.
  EXPECT_EQ(root.readFile(kText), "");

  root.writeFile(kSource, "");
  g_percents.clear();
  g_cancelAt = 0;
  EXPECT_EQ(ConvertXHTML2Txt(kSource, kText, 0, &recordProgress), 1);
  // With no bytes to read the loop never runs: there is no division by the zero size, no 100 is
  // reported, and the result is still success.
  EXPECT_EQ(g_percents, (std::vector<int>{0}));
}

}  // namespace xhtml_convert_test
