// HTM and HTML through docplain and the HTML converter: pages in the character sets found in
// the wild, tag soup, long blocks cut at full stops, and the user's stop.
#include "documents/plain/HTML_Parser.h"
#include "documents/plain/tests/plain_fixture.h"

#include "app/keyboard/kbd_codes.h"
#include "app/text/cu_convert.h"
#include "testsupport/iconv_recode.h"

using namespace converter_test;
using namespace plain_test;

namespace {

// The body paragraphs of page(), without its title: a title that leaked into the runs would fail
// the comparisons with this list.
const std::vector<std::string> kGreeting = {"Привет, мир.", "Ёлка и щука."};

// Builds the page as UTF-8. Callers recode the finished string, so that a declaration passed in
// `head` is in the same bytes as the text it describes.
std::string page(const std::string& head)
{
  return "<html><head>" + head + "<title>Заголовок окна</title></head><body><p>Привет, мир.</p>\n<p>Ёлка и щука.</p>"
         "</body></html>";
}

class cHtmlConvertTest : public cPlainTest {};

// A mark, a declaration or the bytes alone must all lead to the same two runs. The last two cases
// have a declaration that cannot be used: an unknown name, and utf-16 on a page whose meta element
// is readable as single bytes.
TEST_F(cHtmlConvertTest, TheCharacterSetComesFromTheMarkTheMetaElementOrTheBytes)
{
  const std::string httpEquiv = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">";
  const struct {
    const char* what;
    // A std::string and not a C string, because the UTF-16 page has a zero byte in every ASCII
    // character. The UTF-8 mark in front of that page is recoded along with it and becomes FF FE.
    std::string bytes;
  } cases[] = {
      {"http-equiv windows-1251", iconvRecode("UTF-8", "CP1251", page(httpEquiv))},
      {"meta charset windows-1251", iconvRecode("UTF-8", "CP1251", page("<META CHARSET='Windows-1251'>"))},
      {"meta charset koi8-r", iconvRecode("UTF-8", "KOI8-R", page("<meta charset=koi8-r>"))},
      {"utf-8 with a mark", "\xEF\xBB\xBF" + page("")},
      {"utf-16 with a mark", iconvRecode("UTF-8", "UTF-16LE", "\xEF\xBB\xBF" + page(""))},
      {"utf-8 without a declaration", page("")},
      {"windows-1251 without a declaration", iconvRecode("UTF-8", "CP1251", page(""))},
      {"koi8-r without a declaration", iconvRecode("UTF-8", "KOI8-R", page(""))},
      {"cp866 without a declaration", iconvRecode("UTF-8", "CP866", page(""))},
      {"a declared charset iconv does not know, koi8-r bytes",
       iconvRecode("UTF-8", "KOI8-R", page("<meta charset=\"x-unheard-of\">"))},
      {"utf-16 declared, utf-8 bytes", page("<meta charset=\"utf-16\">")},
  };
  for (const auto& c : cases) {
    const std::string path = writeDocument("page.html", c.bytes);
    cRunCollector collector;
    EXPECT_EQ(collector.parse(path), eDocplainOk) << c.what;
    EXPECT_EQ(collector.texts(), kGreeting) << c.what;
  }
}

TEST_F(cHtmlConvertTest, AnUndeclaredPageIsReadInTheEncodingATextFileOfItsBytesWouldBe)
{
  // A page head longer than the 2000 bytes a text file is judged by.
  const std::string longHead = "<meta name=\"description\" content=\"" + std::string(3000, 'x') + "\">";
  // Mac Cyrillic writes ё where Windows-1251 has Ю; without capitals its other small letters
  // are the same bytes, so only a declaration tells the two apart.
  const std::string yo = "<html><body><p>ёлка и щука.</p></body></html>";
  // Read as Windows-1251 the first word would come out as "Юлка", so these cases pass only if the
  // declaration is obeyed.
  const std::vector<std::string> yoRuns = {"ёлка и щука."};
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::string> runs;
  } cases[] = {
      {"iso-8859-5", iconvRecode("UTF-8", "ISO-8859-5", page("")), kGreeting},
      {"iso-8859-5 after a long head", iconvRecode("UTF-8", "ISO-8859-5", page(longHead)), kGreeting},
      {"mac cyrillic", iconvRecode("UTF-8", "MAC-CYRILLIC", page("")), kGreeting},
      {"koi8-r after a long head", iconvRecode("UTF-8", "KOI8-R", page(longHead)), kGreeting},
      {"plain ascii", "<html><body><p>Hello, world.</p><p>Plain text &amp; more.</p></body></html>",
       {"Hello, world.", "Plain text & more."}},
      {"utf-8 without a cyrillic letter", "<p>Café “déjà vu”.</p>", {"Café “déjà vu”."}},
      {"mac cyrillic declared by the xml declaration",
       iconvRecode("UTF-8", "MAC-CYRILLIC", "<?xml version=\"1.0\" encoding='mac-cyrillic' ?>\n" + yo), yoRuns},
      {"mac cyrillic declared by a meta element",
       iconvRecode("UTF-8", "MAC-CYRILLIC", "<head><meta charset=\"maccyrillic\"></head>" + yo), yoRuns},
  };
  for (const auto& c : cases) {
    const std::string path = writeDocument("page.html", c.bytes);
    cRunCollector collector;
    EXPECT_EQ(collector.parse(path), eDocplainOk) << c.what;
    EXPECT_EQ(collector.texts(), c.runs) << c.what;
  }
}

TEST_F(cHtmlConvertTest, TagSoupGivesOneRunPerBlockWithoutScriptOrStyle)
{
  // Each piece breaks one rule: an inline tag inside a word must not split it, unclosed p, td and
  // li end where the next block starts, a br counts as a space, a tag inside a script string is
  // not markup, and a paragraph of only blanks and &nbsp; gives no run.
  const std::string soup =
      "<html><head><style>p { color: red }</style><script>var x = \"<p>не текст</p>\";</script></head>\n"
      "<body onload=\"go()\">\n<div>Раз<b>дел</b>   первый\n<p>Абзац без конца\n"
      "<p>Другой&nbsp;абзац &laquo;в кавычках&raquo;.<!-- комментарий --></p>\n"
      "<table><tr><td>Ячейка<td>Вторая</table>\n<ul><li>Пункт<li>Ещё пункт</ul>\n"
      "строка<br>после переноса\n<noscript>Включите скрипты</noscript><p>\n&nbsp; </p>\n"
      "<p>Конец &amp; всё</div></body>";
  const std::string path = writeDocument("soup.htm", soup);
  cRunCollector collector;
  EXPECT_EQ(collector.parse(path), eDocplainOk);
  EXPECT_EQ(collector.texts(), (std::vector<std::string>{"Раздел первый", "Абзац без конца",
                                                         "Другой абзац «в кавычках».", "Ячейка", "Вторая", "Пункт",
                                                         "Ещё пункт", "строка после переноса", "Конец & всё"}));
  // Stops the test here if the count is wrong, since the check above does not and the next line
  // indexes the fourth run.
  ASSERT_EQ(collector.runs.size(), 9u);
  EXPECT_EQ(collector.runs[3].tag, "td");

  EXPECT_EQ(convert(path), 0);
  // Every block here holds a single sentence, so the stored rows, the paragraph starts and
  // docplain's runs are the same list.
  EXPECT_EQ(texts(), collector.texts());
  EXPECT_EQ(paragraphStarts(), collector.texts());
}

TEST_F(cHtmlConvertTest, ParagraphsOfAPandocPageReadBack)
{
  const std::string path =
      pandocDocument("pandoc.html", "# Заголовок\n\nПервый абзац. Второе предложение!\n\nВторой абзац.\n", "html");
  EXPECT_EQ(convert(path), 0);
  EXPECT_EQ(texts(), (std::vector<std::string>{"Заголовок", "Первый абзац.", "Второе предложение!", "Второй абзац."}));
  // Three blocks make four rows: the second sentence of the first paragraph is stored but starts
  // no paragraph.
  EXPECT_EQ(paragraphStarts(), (std::vector<std::string>{"Заголовок", "Первый абзац.", "Второй абзац."}));
}

// Records what the converter reports while it cuts, and answers a white-space run first.
class cRecordingHtml : public HTML_Parser {
public:
  using HTML_Parser::HTML_Parser;
  // The blank run goes in before the real one, so if it stored a row, used up the paragraph start
  // or moved the offset, the row checks of the test would show it.
  int onText(const char* text) override
  {
    whiteSpaceAnswers.push_back(HTML_Parser::onText(" \t\n\f "));
    return HTML_Parser::onText(text);
  }
  int progress(int percent) override
  {
    percents.push_back(percent);
    return 0;
  }
  std::vector<int> whiteSpaceAnswers;
  std::vector<int> percents;
};

// One byte decides the path. At 3071 bytes the tokenizer also ends a sentence at the question
// mark; at 3072 only full stops cut, so the question stays inside the first row.
TEST_F(cHtmlConvertTest, ARunOf3072BytesIsCutAtFullStopsAndAShorterOneByTheTokenizer)
{
  std::string filler;
  for (int i = 0; i < 60; ++i) filler += " очень";
  // In UTF-8 `first` takes 761 bytes, `second` 693 and `thirdStart` 42; with two blanks between
  // them that is 1498, so 1574 bytes of z fill the run up to 3072.
  const std::string first = "Первая часть спрашивает, верно ли это? Да, и она" + filler + " длинная.";
  const std::string second = "Вторая часть" + filler + " тоже.";
  const std::string thirdStart = "Третья часть без точки ";
  const struct {
    size_t runSize;
    std::vector<std::string> heads;  // the first characters of each row
  } cases[] = {
      {3071, {"Первая часть спрашивает, верно ли это?", "Да, и она", "Вторая часть", "Третья часть"}},
      {3072, {"Первая часть спрашивает, верно ли это? Да", "Вторая часть", "Третья часть"}},
  };
  for (const auto& c : cases) {
    std::string run = first + " " + second + " " + thirdStart;
    // Guards the unsigned subtraction below, which would wrap to a huge count if the text outgrew
    // the run size.
    ASSERT_LT(run.size(), c.runSize);
    run.append(c.runSize - run.size(), 'z');
    const std::string path = writeDocument("long.html", "<html><body><p>" + run + "</p></body></html>");
    std::wstring wide;
    cp1251_to_wide(path, wide);
    cRecordingHtml parser(wide, kDbPath);
    EXPECT_EQ(parser.run(), 0) << c.runSize;
    // A single answer also shows that the whole paragraph arrived in one onText call; 1 means go
    // on.
    EXPECT_EQ(parser.whiteSpaceAnswers, std::vector<int>{1}) << c.runSize;

    const std::vector<Row> stored = rows();
    ASSERT_EQ(stored.size(), c.heads.size()) << c.runSize;
    int offset = 0;
    for (size_t i = 0; i < stored.size(); ++i) {
      // rfind from position 0 finds the head only at the very start of the row, which makes it a
      // prefix test.
      EXPECT_EQ(stored[i].text.rfind(c.heads[i], 0), 0u) << c.runSize << ": " << stored[i].text;
      // However the run is cut, its pieces stay one paragraph, so only the first row carries the
      // mark.
      EXPECT_EQ(stored[i].p, i == 0 ? 1 : 0) << c.runSize;
      EXPECT_EQ(stored[i].offset, offset) << c.runSize;
      // Offsets add up the lengths of the stored texts after conversion from UTF-8, not their
      // bytes; the blanks dropped between sentences are not counted.
      offset += static_cast<int>(cu_utf8_to_unicode(stored[i].text).size());
    }
    if (c.runSize >= HTML_Parser::kLongRun) {
      EXPECT_EQ(stored[0].text, first);
      EXPECT_EQ(stored[1].text, second);
      EXPECT_EQ(stored[2].text.back(), 'z');
      // One report for each piece cut, the last at 100; a run left to the tokenizer reports
      // nothing.
      ASSERT_EQ(parser.percents.size(), 3u);
      EXPECT_LT(parser.percents[0], parser.percents[1]);
      EXPECT_EQ(parser.percents[2], 100);
    } else {
      EXPECT_TRUE(parser.percents.empty());
    }
  }
}

TEST_F(cHtmlConvertTest, AMissingPageIsPassedOnAndAnEmptyOneIsAnEmptyDocument)
{
  // The HTML converter returns docplain's own code here, while an empty page counts as converted
  // and merely has no rows.
  EXPECT_EQ(convert("/External Card/nowhere.html"), eDocplainCannotOpen);
  EXPECT_TRUE(rows().empty());
  const std::string empty = writeDocument("empty.htm", "");
  EXPECT_EQ(convert(empty), 0);
  EXPECT_TRUE(rows().empty());
}

TEST_F(cHtmlConvertTest, KeysDuringTheConversionStopItOrAreLeftAlone)
{
  const std::string path = writeDocument("page.html", page(""));
  // Stop ends the conversion and is used up, the joystick ends it but stays pending for whoever
  // reads keys next, sleep is dropped without stopping, and play is not touched.
  const struct {
    int key;
    int result;
    int pendingAfter;
  } cases[] = {
      {eScanStop, 1, 0},
      {eScanJoystickRight, 1, eScanJoystickRight},
      {eScanSleep, 0, 0},
      {eScanPlay, 0, eScanPlay},
  };
  for (const auto& c : cases) {
    // Start afresh each time, because two of the cases leave their key pending.
    kbd_init();
    kbd_replace_pending_key(c.key);
    EXPECT_EQ(convert(path), c.result) << c.key;
    EXPECT_EQ(kbd_pending_key(), c.pendingAfter) << c.key;
    EXPECT_EQ(texts(), c.result == 0 ? kGreeting : std::vector<std::string>{}) << c.key;
  }
}

// Presses Stop while the first block is stored.
class cStoppingHtml : public HTML_Parser {
public:
  using HTML_Parser::HTML_Parser;
  int onText(const char* text) override
  {
    ++calls;
    const int answer = HTML_Parser::onText(text);
    // Pressed only after the base class has handled the text, so the first block is already stored
    // when the stop is noticed.
    kbd_replace_pending_key(eScanStop);
    return answer;
  }
  int calls = 0;
};

TEST_F(cHtmlConvertTest, AStopIsRememberedSoThatDocplainEndsAndNothingIsKept)
{
  const std::string path = writeDocument("page.html", page(""));
  std::wstring wide;
  cp1251_to_wide(path, wide);
  cStoppingHtml parser(wide, kDbPath);
  EXPECT_EQ(parser.run(), 1);
  // The page has two paragraphs; a second call would mean docplain went on after the stop.
  EXPECT_EQ(parser.calls, 1);
  EXPECT_TRUE(parser.stopRequested());
  // Asked again after the run, the check must still say stop: the parser remembers it, though the
  // key is used up.
  EXPECT_EQ(ConvBreakCheckFlagged(&parser, -1), 1);
  EXPECT_EQ(kbd_pending_key(), 0);
  // The first block had been stored, so an empty table shows that it was taken back.
  EXPECT_TRUE(rows().empty());
}

}  // namespace
