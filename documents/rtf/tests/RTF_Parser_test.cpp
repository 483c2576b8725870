// The RTF converter as the conversion front runs it: text in code pages and \uN characters,
// destinations that are not body text, groups, paragraph ends, stops, broken files and RTF
// written by pandoc.
#include "documents/rtf/RTF_Parser.h"

#include "documents/convrows/tests/converter_fixture.h"

#include "app/keyboard/kbd_codes.h"
#include "app/text/cu_convert.h"

#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

namespace rtf_parser_test {

using namespace converter_test;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Declares font 0 as the default but gives no font table and no code page, so a case that needs a
// page puts \ansicpg at the start of its body. The closing brace is added here; a body must
// balance its own groups.
std::string rtfDocument(const std::string& body) { return "{\\rtf1\\ansi\\deff0" + body + "}"; }

// The numbers these tests compare are the front's results, not eRtfRunResult: 0 for a stored
// document, 1 for a stopped one, 2 for a source that cannot be opened and 3 for the other
// failures.
class cRtfConverterTest : public cConverterTest {
protected:
  // Converts an RTF document with the given bytes through the front.
  int convertRtf(const std::string& bytes) { return convert(writeDocument("doc.rtf", bytes)); }
};

// One body and the exact list of sentences it must give; a sentence too many fails the case just
// as a missing one does.
struct TextCase {
  const char* name;
  std::string body;                     // inside {\rtf1\ansi\deff0 ... }
  std::vector<std::string> expected;    // stored texts, UTF-8
};

// A whole document and the texts it stores.
struct DocumentCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> expected;
};

TEST_F(cRtfConverterTest, RtfCodePagesAndUnicodeCharacters)
{
  const TextCase cases[] = {
      {"1251 escapes", "\\ansicpg1251 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2.\\par", {"Привет."}},
      {"no code page reads 1251", "\\'cf\\'f0\\'e8\\'e2\\'e5\\'f2.\\par", {"Привет."}},
      {"1252 escapes", "\\ansicpg1252 Caf\\'e9.\\par", {"Café."}},
      {"utf-8 code page", "\\ansicpg65001 \\'d0\\'9f\\'d0\\'b8.\\par", {"Пи."}},
      {"koi8-r code page", "\\ansicpg20866 \\'f0\\'c9.\\par", {"Пи."}},
      {"\\u with ? fallback", "\\ansicpg1251 \\u1055?\\u1080?.\\par", {"Пи."}},
      {"\\u without code page", "\\u1055?\\u1080?.\\par", {"Пи."}},
      {"\\u with hex fallback", "\\ansicpg1251 \\u1055\\'cf\\u1080\\'e8.\\par", {"Пи."}},
      {"\\uc0 has no fallback", "\\ansicpg1251\\uc0 \\u1055\\'cf.\\par", {"ПП."}},
      {"\\uc2 reads two over", "\\ansicpg1251\\uc2 \\u1055\\'3f\\'3fa.\\par", {"Пa."}},
      {"\\uc ends with its group", "\\ansicpg1251 {\\uc0 \\u1055}\\u1080?.\\par", {"Пи."}},
      {"fallback stops at a brace", "\\ansicpg1251\\uc3 \\u1055?{a}.\\par", {"Пa."}},
      {"named character as fallback", "\\ansicpg1251 \\u8212\\emdash a.\\par", {"—a."}},
      {"missing fallback keeps the paragraph end", "\\ansicpg1251 a\\u1055\\par b\\u1080\\tab c.\\par",
       {"aП", "bи\tc."}},
      {"pandoc's em dash", "a \\u8212- b.\\par", {"a — b."}},
      {"quotes and signs in 1251", "\\u171?x\\u187? \\u8470? \\u169?.\\par", {"«x» № ©."}},
      {"\\u outside 1251 stays; a symbol font's own character is a blank", "a\\u233?b\\u-3913?c.\\par",
       {"aéb c."}},
      {"\\u outside the code page stays", "\\ansicpg1252 a\\u1055?b\\u233?.\\par", {"aПbé."}},
      {"\\u surrogate pair", "a\\u-10179?\\u-8703?b\\u-10179?c.\\par", {"a\U0001F601b c."}},
      {"zero bytes are dropped", "a\\'00b\\u0?c.\\par", {"abc."}},
      {"undefined 1251 byte read over", "a\\'98b.\\par", {"ab."}},
      {"unknown code page reads as 1251", "\\ansicpg77777 \\'cf\\'e8.\\par", {"Пи."}},
      {"mac roman", "\\ansicpg10000 \\'c7a\\'c8 \\'d1 caf\\'8e\\'c9\\par", {"«a» — café…"}},
      {"mac roman \\u", "\\ansicpg10000 \\u233?\\u8212?.\\par", {"é—."}},
      {"mac cyrillic", "\\ansicpg10007 \\'8f\\'e8.\\par", {"Пи."}},
      {"iso 8859-5", "\\ansicpg28595 \\'bf\\'d8.\\par", {"Пи."}},
      {"named characters", "\\lquote a\\rquote\\~\\emdash\\~b\\endash c\\bullet.\\par", {"‘a’\u00A0—\u00A0b–c•."}},
      {"escaped specials", "\\{a\\}\\\\b\\ldblquote c\\rdblquote.\\par", {"{a}\\b\"c\"."}},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A failed conversion ends the whole test here, since there would be no texts to compare,
    // while a wrong text below only marks its case and lets the loop go on.
    ASSERT_EQ(convertRtf(rtfDocument(c.body)), 0);
    EXPECT_THAT(texts(), ElementsAreArray(c.expected));
  }
}

// Covers what must stay out of the body text, what must stay in, and which control words break a
// paragraph or keep words apart.
TEST_F(cRtfConverterTest, RtfDestinationsGroupsAndBreaks)
{
  // The four bytes after \bin4 are 0x01, an opening brace, a closing brace and a backslash; read
  // as RTF they would upset the groups, so they must be passed over by count, and the brace after
  // them closes the picture. In the next case \bin has no number: if the 24 of \fs24 were still in
  // effect, the rest of the body would be swallowed as binary data. A \cell puts a tab between
  // cells, the tab after the last cell is not stored, and \row ends the paragraph.
  const TextCase cases[] = {
      {"font, colour and style tables",
       "{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;\\red0\\green0\\blue0;}{\\stylesheet{\\s0 Normal;}}Body.\\par",
       {"Body."}},
      {"info", "{\\info{\\title Title}{\\author Someone}}Body.\\par", {"Body."}},
      {"ignorable destinations", "{\\*\\generator Riched20;}{\\*\\unknowndest hidden}Body.\\par", {"Body."}},
      {"formatting groups are text", "Plain {\\b bold} {\\i\\ul italic}.\\par", {"Plain bold italic."}},
      {"header and footnote", "{\\header head\\par}Body{\\footnote note\\par more\\par} text.\\par", {"Body text."}},
      {"picture with hex and binary data",
       "A{\\pict\\pngblip 89504e47}{\\pict\\bin4 \x01{}\\}B.\\par", {"AB."}},
      {"\\bin counts its own parameter", "\\fs24 a\\bin b.\\par", {"ab."}},
      {"field shows its result",
       "See {\\field{\\*\\fldinst{HYPERLINK \"http://x\"}}{\\fldrslt{\\ul here}}}.\\par", {"See here."}},
      {"table cells and rows",
       "\\trowd\\cellx1000\\cellx2000 One\\cell Two\\cell\\row\\trowd Three\\cell Four\\cell\\row",
       {"One\tTwo", "Three\tFour"}},
      {"line break keeps words apart", "One\\line two.\\par", {"One\ntwo."}},
      {"over-long and odd control words", "\\abcdefghijklmnopqrstuvwxyzabcdefghijkl a\\fs99999999999999999999 b.\\par",
       {"ab."}},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each conversion must replace the rows of the case before it, because the texts are compared
    // as a complete list.
    ASSERT_EQ(convertRtf(rtfDocument(c.body)), 0);
    EXPECT_THAT(texts(), ElementsAreArray(c.expected));
  }
}

// Runs documents laid out as real writers do it, where tables, headers, pictures and private
// destinations surround a few words of body text.
TEST_F(cRtfConverterTest, RtfDocumentsAsWordProcessorsSaveThem)
{
  const DocumentCase cases[] = {
      {"Word",
       "{\\rtf1\\adeflang1025\\ansi\\ansicpg1251\\uc1\\adeff31507\\deff0\\deflang1049{\\fonttbl{\\f0\\fbidi "
       "\\froman\\fcharset204\\fprq2{\\*\\panose 02020603050405020304}Times New Roman;}}\r\n"
       "{\\colortbl;\\red0\\green0\\blue0;}{\\*\\defchp \\f31506\\fs22\\lang1049 }{\\stylesheet{\\ql \\li0\\ri0\\sa200 "
       "\\snext0 \\sqformat \\spriority0 Normal;}{\\*\\cs10 \\additive Default Paragraph Font;}}\r\n"
       "{\\*\\rsidtbl \\rsid7612285}{\\mmathPr\\mmathFont34\\mbrkBin0\\mbrkBinSub0}{\\info{\\title \\'c3\\'eb\\'e0"
       "\\'e2\\'e0}{\\author User}{\\creatim\\yr2023\\mo5\\dy1\\hr10\\min2}}\r\n"
       "{\\header \\pard\\plain {\\insrsid1 \\'ca\\'ee\\'eb\\'ee\\'ed\\'f2\\'e8\\'f2\\'f3\\'eb\\par }}{\\*\\ftnsep "
       "\\pard\\plain {\\insrsid1 \\chftnsep \\par }}\r\n"
       "\\pard\\plain \\ql\\fs24\\lang1049 {\\*\\bkmkstart _GoBack}{\\*\\bkmkend _GoBack}{\\insrsid1 \\'ab\\'d2\\'e5"
       "\\'ea\\'f1\\'f2\\'bb \\'97 \\ldblquote q\\rdblquote \\u8470\\'b9 5 }{\\field{\\*\\fldinst {\\insrsid1  "
       "HYPERLINK \"http://example.ru/\" }{\\*\\datafield 00d0c9ea79f9}}{\\fldrslt {\\cs15\\ul\\cf2 \\'f1\\'f1\\'fb"
       "\\'eb\\'ea\\'e0}}}{\\cs16\\super \\chftn {\\footnote \\pard\\plain {\\cs16\\super \\chftn }{ \\'d1\\'ed\\'ee"
       "\\'f1\\'ea\\'e0\\par}}}{\\insrsid1 .\\par }\r\n"
       "{\\*\\shppict{\\pict{\\*\\picprop\\shplid1025{\\sp{\\sn shapeType}{\\sv 75}}}\\picw1764\\pich1764\\pngblip"
       "{\\*\\blipuid 5ee2f24f}89504e470d0a1a0a}}{\\nonshppict{\\pict\\wmetafile8 0100090000035e000000}}\r\n"
       "{\\*\\themedata 504b0304140006000800}{\\*\\datastore 0105000002000000}}\r\n",
       {"«Текст» — \"q\"№ 5 ссылка."}},
      {"LibreOffice",
       "{\\rtf1\\ansi\\deff4\\adeflang1025\n"
       "{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 Times New Roman;}{\\f3\\froman\\fprq2\\fcharset204 Liberation "
       "Serif{\\*\\falt Times New Roman};}}\n"
       "{\\*\\generator LibreOffice/7.3.7.2$Linux_X86_64}{\\info{\\creatim\\yr2023\\mo5}}{\\*\\userprops{\\propname "
       "AppVersion}\\proptype30{\\staticval 16.0000}}\n"
       "{\\*\\pgdsctbl\n{\\pgdsc0\\pgdscuse451\\pgwsxn11906 Default Page Style;}}\n"
       "{\\*\\ftnsep\\chftnsep}\\pgndec\\pard\\plain \\s0\\f3\\fs24\\lang1049{\\rtlch \\ltrch\\loch\n"
       "\\u1057\\'d1\\u1087\\'ef\\u1080\\'e8\\u1089\\'f1\\u1086\\'ee\\u1082\\'ea: \\u1025\\'a8\\u1083\\'eb}\n"
       "\\par \\pard\\plain {\\uc2 \\u20013\\'3f\\'3f\\uc1 \\u8230\\'85}\n\\par }",
       {"Список: Ёл", "中…"}},
      {"WordPad",
       "{\\rtf1\\ansi\\ansicpg1251\\deff0\\nouicompat\\deflang1049{\\fonttbl{\\f0\\fnil\\fcharset204 Calibri;}}\r\n"
       "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
       "\\pard\\sa200\\sl276\\slmult1\\f0\\fs22\\lang1049 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2, \\'ec\\'e8\\'f0!\\par\r\n"
       "{\\pict{\\*\\picprop}\\wmetafile8\\picw2646 0100090000035e00}\\par\r\n}\r\n",
       {"Привет, мир!"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(convertRtf(c.bytes), 0);
    EXPECT_THAT(texts(), ElementsAreArray(c.expected));
  }
}

// Word on a Western system declares code page 1252 for the document and marks each font with
// the charset of its text.
std::string westernWordDocument(const std::string& body)
{
  // The fonts cover the ways a page is chosen in a document of page 1252: charsets 0, 204, 238,
  // 161 and 128 lead to 1252, 1251, 1250, 1253 and 932; font 3 has no charset, and fonts 4 and 7
  // have charsets without a page of their own. Font 8 has both charset 0 and \cpg1251, which
  // disagree on purpose. The style sheet selects font 1 inside its group, to show that this does
  // not reach the body.
  return "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}"
         "{\\f1\\fswiss\\fcharset204 Arial;}{\\f2\\fswiss\\fcharset238 Arial CE;}{\\f3\\fmodern Courier;}"
         "{\\f4\\fnil\\fcharset2 Symbol;}{\\f5\\froman\\fcharset161 Times New Roman Greek;}"
         "{\\f6\\fnil\\fcharset128 MS Mincho;}{\\f7\\fnil\\fcharset1 Default;}{\\f8\\fnil\\fcharset0\\cpg1251 Cpg;}}\r\n"
         "{\\stylesheet{\\s1\\f1 Heading;}}\r\n" +
         body + "}";
}

// Checks that a byte is read in the page of the font in effect, through groups, \plain, \pard and
// different forms of the font table.
TEST_F(cRtfConverterTest, RtfFontsReadTheirTextInTheCodePageOfTheirCharset)
{
  // The same byte shows which page was used: 0xE9 is "é" in 1252 and "й" in 1251, and 0xCF is "П"
  // in 1251. The pair 0x82 0xA0 is one character in page 932, so the two escapes have to reach the
  // converter together. The last two cases are the two sides of charset 0: in a document of page
  // 10000 it keeps Mac Roman, where 0x8E is "é", but in a document of page 1251 it means 1252.
  const DocumentCase cases[] = {
      {"a Cyrillic font in a Western document",
       westernWordDocument("\\pard\\plain \\f1\\fs24\\lang1049 \\'d3\\'e2\\'e0\\'e6\\'e0\\'e5\\'ec\\'fb\\'e9 "
                           "\\'ea\\'eb\\'e8\\'e5\\'ed\\'f2!\\par"),
       {"Уважаемый клиент!"}},
      {"Western and Cyrillic fonts in one sentence",
       westernWordDocument("Caf\\'e9 {\\f1 \\'d2\\'e5\\'ea\\'f1\\'f2} \\'e9t\\'e9.\\par"), {"Café Текст été."}},
      {"a Central European font", westernWordDocument("{\\f2 \\'a3\\'f3d\\'9f} \\'e9.\\par"), {"Łódź é."}},
      {"a Greek font", westernWordDocument("\\f5 \\'e1\\'e2\\'e3.\\par"), {"αβγ."}},
      {"a double-byte font keeps its characters whole", westernWordDocument("\\f6 \\'82\\'a0\\'82\\'a2.\\par"),
       {"あい."}},
      {"a font without a charset is read in the document's page",
       westernWordDocument("\\f1 \\'cf{\\f3 \\'e9}{\\f7 \\'e9}\\par"), {"Пéé"}},
      {"a symbol font is read in the document's page", westernWordDocument("\\f1 \\'cf{\\f4 \\'e9}\\par"),
       {"Пé"}},
      {"a font's own code page goes before its charset", westernWordDocument("\\f8 \\'cf\\'e8\\par"), {"Пи"}},
      {"a group gives its font back when it closes",
       westernWordDocument("{\\f1 \\'cf\\'e8{\\f0 \\'e9}\\'ea} \\'e9\\par"), {"Пиéк é"}},
      {"\\plain goes back to the default font, \\pard keeps the font",
       westernWordDocument("\\f1 \\'cf\\pard \\'e8\\plain \\'e9\\par"), {"Пиé"}},
      {"raw 8-bit bytes are read in the font's page", westernWordDocument("\\f1 \xcf\xe8 {\\f0 \xe9}\\par"),
       {"Пи é"}},
      {"\\u stays Unicode in any font", westernWordDocument("\\f0 \\u1055?\\f1 \\u233?\\par"), {"Пé"}},
      {"a font chosen in the style sheet does not leak", westernWordDocument("\\'e9\\par"), {"é"}},
      {"the default font's charset applies before any font is chosen",
       "{\\rtf1\\ansi\\ansicpg1252\\deff1{\\fonttbl{\\f0\\fcharset0 A;}{\\f1\\fcharset204 B;}}\\'cf\\'e8\\par}",
       {"Пи"}},
      {"font entries without groups of their own",
       "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl\\f0\\fcharset0 A;\\f1\\fcharset204 B;}\\'e9\\f1\\'cf\\par}",
       {"éП"}},
      {"a Western font in a Mac document reads Mac Roman",
       "{\\rtf1\\mac\\ansicpg10000\\cocoartf2639{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;}\\f0 caf\\'8e\\par}",
       {"café"}},
      {"a Western font in a Cyrillic document",
       "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fcharset204 A;}{\\f1\\fcharset0 B;}}\\'cf {\\f1 \\'e9}\\par}",
       {"П é"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(convertRtf(c.bytes), 0);
    EXPECT_THAT(texts(), ElementsAreArray(c.expected));
  }
}

TEST_F(cRtfConverterTest, RtfParagraphsGiveRowsWithParagraphStarts)
{
  // The second \par closes an empty paragraph, which must give no row and use up no id.
  ASSERT_EQ(convertRtf(rtfDocument("\\ansicpg1251 \\'cf\\'e5\\'f0\\'e2\\'fb\\'e9. \\'c2\\'f2\\'ee\\'f0\\'ee\\'e9."
                                   "\\par\\par \\'d2\\'f0\\'e5\\'f2\\'e8\\'e9.\\par")),
            0);
  const std::vector<Row> stored = rows();
  // The rows are indexed below, so a wrong count has to end the test here.
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0].text, "Первый.");
  EXPECT_EQ(stored[1].text, "Второй.");
  EXPECT_EQ(stored[2].text, "Третий.");
  for (size_t i = 0; i < stored.size(); ++i) {
    EXPECT_EQ(stored[i].id, static_cast<int>(i + 1));
    EXPECT_EQ(stored[i].section, 0);
    EXPECT_EQ(stored[i].depth, 0);
  }
  // p is 1 on the first sentence of a paragraph and 0 on those that follow it in the same
  // paragraph.
  EXPECT_EQ(stored[0].p, 1);
  EXPECT_EQ(stored[1].p, 0);
  EXPECT_EQ(stored[2].p, 1);
  // Offsets count characters of the stored sentences, not UTF-8 bytes: "Первый." is 7 characters
  // but 13 bytes. Neither the blank between sentences nor the paragraph end is counted, so the
  // third sentence starts at 7 + 7 = 14.
  EXPECT_EQ(stored[0].offset, 0);
  EXPECT_EQ(stored[1].offset, 7);
  EXPECT_EQ(stored[2].offset, 14);
}

TEST_F(cRtfConverterTest, RtfTextAfterTheLastParagraphEndIsStored)
{
  // Text still waiting when the document ends must be stored as a paragraph of its own, without a
  // final \par.
  ASSERT_EQ(convertRtf(rtfDocument("First.\\par Last one without an end.")), 0);
  EXPECT_THAT(texts(), ElementsAre("First.", "Last one without an end."));
  EXPECT_THAT(paragraphStarts(), ElementsAre("First.", "Last one without an end."));

  ASSERT_EQ(convertRtf(rtfDocument("Only.")), 0);
  EXPECT_THAT(texts(), ElementsAre("Only."));

  // A document without body text still converts with success; it just has no rows.
  ASSERT_EQ(convertRtf(rtfDocument("{\\fonttbl{\\f0 Arial;}}")), 0);
  EXPECT_TRUE(texts().empty());
}

TEST_F(cRtfConverterTest, RtfMalformedFilesAreConverterErrorsWithNothingStored)
{
  // Except where the closing brace comes first, a complete paragraph stands before the broken
  // place. An empty table therefore shows that rows already handed to the database are taken back,
  // not merely that reading ended early.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"one brace too many", "{\\rtf1 Text.\\par}}"},
      {"closing brace first", "}{\\rtf1 Text.\\par}"},
      {"group left open", "{\\rtf1 Text.\\par{\\b more"},
      {"bad hexadecimal digit", "{\\rtf1 Text.\\par \\'zz}"},
      {"ends in a control word", "{\\rtf1 Text.\\par \\"},
      {"ends after a minus sign", "{\\rtf1 Text.\\par \\fs-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The parser has a separate result for each kind of damage, but the front folds them into one
    // error, so 3 is expected throughout.
    EXPECT_EQ(convertRtf(c.bytes), 3);
    EXPECT_TRUE(rows().empty());
  }
}

TEST_F(cRtfConverterTest, RtfMissingFileFails)
{
  EXPECT_EQ(convert("/External Card/missing.rtf"), 2);
  // A source that cannot be opened must not leave an empty database behind.
  EXPECT_FALSE(m_root.exists(kDbPath));
}

TEST_F(cRtfConverterTest, RtfDatabaseThatCannotBeCreatedIsAConverterError)
{
  // The source itself is good, so the failure can come only from the database path. It must give
  // 3, the general error, and not the 2 of a source that cannot be opened.
  const std::string path = writeDocument("doc.rtf", rtfDocument("Text.\\par"));
  cDocDbNavigator navigator(2100);
  EXPECT_EQ(navigator.convert(path, "/Internal Card/RUNTIME/NO SUCH FOLDER/doc.db", 0, nullptr, nullptr, 0), 3);
}

TEST_F(cRtfConverterTest, RtfStopKeysEndTheConversionWithNothingStored)
{
  // The document is far shorter than the 512 characters between two reports, so the key has to be
  // waiting before the run begins.
  const std::string document = rtfDocument("One.\\par Two.\\par Three.\\par");
  // Two things are checked for each key: whether it stops the run, and whether it is still pending
  // afterwards. Stop is used up, while the joystick keys stop the run and stay for whoever reads
  // the keyboard next. Play stays pending and sleep is used up, and neither ends the conversion.
  const struct {
    int key;
    int result;
    int pendingAfter;
  } cases[] = {
      {eScanStop, 1, 0},
      {eScanJoystickLeft, 1, eScanJoystickLeft},
      {eScanJoystickRight, 1, eScanJoystickRight},
      {eScanPlay, 0, eScanPlay},
      {eScanSleep, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    kbd_init();
    kbd_replace_pending_key(c.key);
    EXPECT_EQ(convertRtf(document), c.result);
    EXPECT_EQ(kbd_pending_key(), c.pendingAfter);
    if (c.result == 0) {
      EXPECT_THAT(texts(), ElementsAre("One.", "Two.", "Three."));
    } else {
      EXPECT_TRUE(rows().empty());
    }
  }
}

// A parser whose progress check asks to stop at a given report.
class cStoppingParser : public RTF_Parser {
public:
  // stopAt counts reports from 1; 0 matches none of them, so the run goes to its end.
  cStoppingParser(std::wstring source, std::string db, int stopAt)
      : RTF_Parser(std::move(source), std::move(db)), m_stopAt(stopAt)
  {
  }
  std::vector<int> reports;

protected:
  // Overrides the parser's own hook, so no callback is involved and each percentage arrives here
  // directly.
  int progress(int percent) override
  {
    // The report is recorded before the comparison, so the first one already counts as 1 and the
    // report that stops the run is in the list too.
    reports.push_back(percent);
    return static_cast<int>(reports.size()) == m_stopAt ? 1 : 0;
  }

private:
  int m_stopAt;
};

std::string longDocument()
{
  // Builds 200 one-sentence paragraphs. Each takes 52 to 54 characters, about 10,700 in all, which
  // gives some twenty reports at one per 512 characters.
  std::string body = "\\ansicpg1251 ";
  for (int i = 0; i < 200; ++i) body += "\\'cf\\'f0\\'e5\\'e4\\'eb\\'ee\\'e6\\'e5\\'ed\\'e8\\'e5 " + std::to_string(i) + ".\\par\n";
  return rtfDocument(body);
}

TEST_F(cRtfConverterTest, RtfProgressIsReportedAndCanStopTheRun)
{
  const std::string path = writeDocument("long.rtf", longDocument());
  // The parser takes a wide path, whereas the fixture's path is in code page 1251.
  const std::wstring wide = cu_cp1251_to_unicode(path);
  int reportCount = 0;
  {
    // The inner block destroys the parser, and with it the database object it owns, before the
    // rows are read back.
    cStoppingParser parser(wide, kDbPath, 0);
    EXPECT_EQ(parser.run(), eRtfRunConverted);
    // Besides checking the rate of reports, this ends the test on an empty list, for which front()
    // and back() are undefined.
    ASSERT_GT(parser.reports.size(), 10u);
    EXPECT_EQ(parser.reports.front(), 0);
    EXPECT_TRUE(std::is_sorted(parser.reports.begin(), parser.reports.end()));
    EXPECT_LE(parser.reports.back(), 100);
    // A step of 512 characters is a little under 5 percent of this document, so the last report
    // may fall short of 100 but not below 90.
    EXPECT_GE(parser.reports.back(), 90);
    // Kept so that the loop below can stop at the final report, when the text has been read and a
    // commit would be next.
    reportCount = static_cast<int>(parser.reports.size());
  }
  EXPECT_EQ(rows().size(), 200u);
  // The first report, one in the middle and the very last one, after the whole file was read.
  for (const int stopAt : {1, 5, reportCount}) {
    SCOPED_TRACE(stopAt);
    {
      cStoppingParser parser(wide, kDbPath, stopAt);
      EXPECT_EQ(parser.run(), eRtfRunStopped);
    }
    // The first run left 200 rows at this same path, so an empty table means that a stopped run
    // keeps neither its own rows nor those of the earlier conversion.
    EXPECT_TRUE(rows().empty());
  }
}

// What the conversion reports to the caller's progress callback.
struct ProgressRecord {
  std::vector<int> percents;
  int stopAt = -1;  // the report (by count) that asks to stop; -1 never
  // Static, because the callback is a plain function with a context pointer; the record passes its
  // own address as that context and gets it back in self.
  static int report(int percent, void* self)
  {
    auto* record = static_cast<ProgressRecord*>(self);
    record->percents.push_back(percent);
    // Here stopAt counts from 0, unlike in cStoppingParser: the size is taken after the push, so 1
    // is subtracted, and -1 can never match.
    return static_cast<int>(record->percents.size()) - 1 == record->stopAt ? 1 : 0;
  }
};

// Follows the same reports through the front, from the caller's callback and context down to the
// parser, and checks that the stop comes back as the front's result 1.
TEST_F(cRtfConverterTest, RtfReportsItsProgressAndStopsWhenTheCallerAsks)
{
  const std::string path = writeDocument("doc.rtf", longDocument());
  ProgressRecord record;
  EXPECT_EQ(convert(path, &ProgressRecord::report, &record), 0);
  ASSERT_FALSE(record.percents.empty());
  EXPECT_EQ(record.percents.front(), 0);
  EXPECT_TRUE(std::is_sorted(record.percents.begin(), record.percents.end()));
  EXPECT_FALSE(rows().empty());

  ProgressRecord stopping;
  stopping.stopAt = 2;
  EXPECT_EQ(convert(path, &ProgressRecord::report, &stopping), 1);
  // stopAt 2 means the third report. Exactly three entries show that the callback is not called
  // again once it has asked to stop.
  EXPECT_EQ(stopping.percents.size(), 3u);
  EXPECT_TRUE(rows().empty());
}

// Checks RTF made by a separate writer: a heading, emphasis, a list and a footnote must come back
// as the sentences of the source text.
TEST_F(cRtfConverterTest, RtfFromPandocReadsBackSentenceBySentence)
{
  const std::string markdown =
      "# Глава первая\n\n"
      "Это первое предложение. А вот второе! Третье ли?\n\n"
      "Второй абзац с «кавычками» — и тире. В нём есть *курсив* и **жирный** текст.\n\n"
      "- Пункт списка.\n- Ещё пункт.\n\n"
      "Сноска здесь[^1]. Конец.\n\n"
      "[^1]: Текст сноски.\n";
  const std::string path = pandocDocument("book.rtf", markdown, "rtf");
  ASSERT_EQ(convert(path), 0);
  // The heading has no full stop and is ended by its paragraph alone. Emphasis must not split a
  // sentence, and a list item keeps the bullet and tab that pandoc writes as text. The footnote's
  // own text is missing from the list, and the full stop after its mark closes up to the word
  // before it.
  EXPECT_THAT(texts(), ElementsAre("Глава первая", "Это первое предложение.", "А вот второе!", "Третье ли?",
                                   "Второй абзац с «кавычками» — и тире.", "В нём есть курсив и жирный текст.",
                                   "•\tПункт списка.", "•\tЕщё пункт.", "Сноска здесь.", "Конец."));
  // Just the first sentence of each paragraph is listed here, so "А вот второе!" and "Конец." are
  // absent, while each list item counts as a paragraph.
  EXPECT_THAT(paragraphStarts(), ElementsAre("Глава первая", "Это первое предложение.",
                                             "Второй абзац с «кавычками» — и тире.", "•\tПункт списка.",
                                             "•\tЕщё пункт.", "Сноска здесь."));
}

}  // namespace

}  // namespace rtf_parser_test
