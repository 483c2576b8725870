// FictionBook files through the conversion front: what is stored of sections, links and note
// references, the annotation, verse and author lines; files in the encodings found in the wild; broken files;
// a user stop; and a book written by pandoc.
#include "documents/convrows/tests/converter_fixture.h"
#include "documents/sax/tests/sax_rows_expect.h"

#include "app/keyboard/kbd_codes.h"
#include "testsupport/iconv_recode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace converter_test;
using sax_test::ExpectedRow;
using sax_test::expectRows;

namespace {

// Wraps the markup in an XML declaration and the root element, which binds the default namespace
// and the prefix l that the cases use for l:href. The encoding is only written into the
// declaration: the bytes returned stay UTF-8, so a caller that passes another name has to recode
// the result itself.
std::string fictionBook(const std::string& inner, const std::string& encoding = "UTF-8")
{
  return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\n"
         "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\" "
         "xmlns:l=\"http://www.w3.org/1999/xlink\">" + inner + "</FictionBook>";
}

class cFb2ConvertTest : public cConverterTest {};

TEST_F(cFb2ConvertTest, ParagraphsLinesAndSectionsBecomeRows)
{
  const struct {
    const char* name;
    std::string inner;
    // The fields are id, text, p, section and depth. p is 1 for the first sentence of a paragraph
    // and 0 for those after it; section counts the sections opened so far, depth those still open.
    // In the nested case "Один." stands in the second section opened, two deep (2, 2); "Два."
    // follows the inner end tag, so the count stays 2 while the depth falls to 1.
    std::vector<ExpectedRow> rows;
  } cases[] = {
      {"nested sections",
       "<body><section><section><p>Один.</p></section><p>Два.</p></section></body>",
       {{1, "Один.", 1, 2, 2}, {2, "Два.", 1, 2, 1}}},
      {"sections numbered in document order, depth back to 0 outside",
       "<body><section><p>А.</p></section><section><p>Б.</p></section></body>"
       "<body name=\"notes\"><p>В.</p></body>",
       {{1, "А.", 1, 1, 1}, {2, "Б.", 1, 2, 1}, {3, "В.", 1, 2, 0}}},
      {"a footnote link drops its text only",
       "<body><p>Слово<a l:href=\"#n1\" type=\"note\">[1]</a> другое.</p></body>",
       {{1, "Слово другое.", 1, 0, 0}}},
      {"the annotation is stored like the body",
       "<description><title-info><book-title>Название</book-title><annotation><p>О книге.</p></annotation>"
       "</title-info></description><body><p>Текст.</p></body>",
       {{1, "О книге.", 1, 0, 0}, {2, "Текст.", 1, 0, 0}}},
      {"verse lines, an empty one too, and the author line",
       "<body><poem><stanza><v> Мороз и солнце; </v><v/><v>день чудесный!</v></stanza>"
       "<text-author> А. С. Пушкин </text-author></poem></body>",
       {{1, "Мороз и солнце;", 1, 0, 0},
        {2, "", 1, 0, 0},
        {3, "день чудесный!", 1, 0, 0},
        {4, "А. С. Пушкин", 1, 0, 0}}},
      {"sentences of a paragraph, blank paragraphs skipped, text outside paragraphs dropped",
       "<body><subtitle>* * *</subtitle><p>Первое предложение. Второе предложение.</p><p>  </p>"
       "<empty-line/><p>Третье.</p><binary id=\"i\" content-type=\"image/png\">iVBORw0KGgo=</binary></body>",
       {{1, "Первое предложение.", 1, 0, 0}, {2, "Второе предложение.", 0, 0, 0}, {3, "Третье.", 1, 0, 0}}},
      {"HTML's named characters without a DOCTYPE, an unknown one as written",
       "<body><p>&laquo;Да&raquo;&nbsp;&mdash; &#8470;&nbsp;5, &foo;.</p></body>",
       {{1, "\xC2\xAB\xD0\x94\xD0\xB0\xC2\xBB\xC2\xA0\xE2\x80\x94 \xE2\x84\x96\xC2\xA0" "5, &foo;.", 1, 0, 0}}},
      {"element names regardless of case, inline markup kept",
       "<body><SECTION><P>Жирный <strong>шрифт</strong> и <emphasis>курсив</emphasis>.</P></SECTION></body>",
       {{1, "Жирный шрифт и курсив.", 1, 1, 1}}},
  };
  for (const auto& c : cases) {
    // Every case writes the same book again and expects ids from 1, so rows left over from the
    // conversion before would show up as a mismatch.
    const std::string path = writeDocument("book.fb2", fictionBook(c.inner));
    EXPECT_EQ(convert(path), 0) << c.name;
    expectRows(rows(), c.rows, c.name);
  }
}

// A link's words belong to its sentence wherever it stands; only a note reference is left out,
// its note read in the notes body where the book keeps it.
TEST_F(cFb2ConvertTest, ALinksWordsStayInTheirSentenceANoteReferenceDoesNot)
{
  const struct {
    const char* name;
    std::string inner;
    // One entry per stored sentence, so these lists also show where the text was split. In the
    // case with the notes body, dropping "[1]" leaves "2006 году." followed by the space between
    // the two links, and the sentence splitter then starts a new row at "Calibre". In the last
    // case only the plain type="note" link loses its words; the x:type="simple" link keeps them.
    std::vector<std::string> texts;
  } cases[] = {
      {"a link in the middle",
       "<body><p>Лицензия <a l:href=\"https://creativecommons.org\">Creative Commons</a> разрешает копии.</p></body>",
       {"Лицензия Creative Commons разрешает копии."}},
      {"a link as the subject at the start",
       "<body><p><a l:href=\"https://calibre-ebook.com\">Calibre</a> is an e-book management tool.</p></body>",
       {"Calibre is an e-book management tool."}},
      {"a link at the end", "<body><p>Licensed under a <a l:href=\"https://cc.org\">Creative Commons license</a>.</p></body>",
       {"Licensed under a Creative Commons license."}},
      {"inline markup inside the link",
       "<body><p>Читайте <a l:href=\"#c2\"><emphasis>вторую</emphasis> <strong>главу</strong></a> потом.</p></body>",
       {"Читайте вторую главу потом."}},
      {"links in a verse line and an author line",
       "<body><poem><stanza><v>Ночь, <a l:href=\"#u\">улица</a>, фонарь.</v></stanza>"
       "<text-author><a l:href=\"#b\">А. Блок</a></text-author></poem></body>",
       {"Ночь, улица, фонарь.", "А. Блок"}},
      {"a note reference left out, its note read in the notes body",
       "<body><section><p>Книга вышла в 2006 году.<a l:href=\"#n_1\" type=\"note\"><sup>[1]</sup></a> "
       "<a l:href=\"https://calibre-ebook.com\">Calibre</a> растёт.</p></section></body>"
       "<body name=\"notes\"><section id=\"n_1\"><title><p>1</p></title><p>Сначала иначе.</p></section></body>",
       {"Книга вышла в 2006 году.", "Calibre растёт.", "1", "Сначала иначе."}},
      {"a note reference and a link of another type side by side",
       "<body><p>Слово<a l:href=\"#n2\" type=\"note\">2</a> и <a xmlns:x=\"http://www.w3.org/1999/xlink\" "
       "x:type=\"simple\" l:href=\"#x\">ссылка</a>.</p></body>",
       {"Слово и ссылка."}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(convert(writeDocument("book.fb2", fictionBook(c.inner))), 0) << c.name;
    EXPECT_EQ(texts(), c.texts) << c.name;
  }
}

TEST_F(cFb2ConvertTest, FilesInTheEncodingsOfTheWildReadAlike)
{
  // The text is recoded into each encoding below, so it may only use characters that all of them
  // have. The letters Ё and ё are included on purpose of coverage: in the single-byte Cyrillic
  // encodings they lie apart from the rest of the alphabet.
  const std::string inner = "<body><p>Ёжик в тумане. Лошадка!</p><p>Съешь ещё этих мягких булок.</p></body>";
  const std::vector<ExpectedRow> expected = {
      {1, "Ёжик в тумане.", 1, 0, 0}, {2, "Лошадка!", 0, 0, 0}, {3, "Съешь ещё этих мягких булок.", 1, 0, 0}};
  const struct {
    // The name written into the XML declaration, while iconvName selects the actual bytes. The two
    // spellings of windows-1251 share the same CP1251 bytes, so those cases differ only in the
    // letter case of the declared name.
    const char* declared;
    const char* iconvName;
  } cases[] = {
      {"UTF-8", "UTF-8"}, {"windows-1251", "CP1251"}, {"Windows-1251", "CP1251"},
      {"koi8-r", "KOI8-R"}, {"UTF-16", "UTF-16"},
  };
  for (const auto& c : cases) {
    // The whole file is recoded, declaration included, after the declared name has been put in.
    // For UTF-16 this matters: the declaration itself must be in two-byte units like the text
    // after it.
    const std::string bytes = iconvRecode("UTF-8", c.iconvName, fictionBook(inner, c.declared));
    EXPECT_EQ(convert(writeDocument("book.fb2", bytes)), 0) << c.declared;
    expectRows(rows(), expected, c.declared);
  }
}

TEST_F(cFb2ConvertTest, ABrokenFileFailsWithTheRowsBeforeTheError)
{
  // A paragraph becomes rows when its end tag arrives. In the first two cases "Первый абзац." is
  // complete before the error and stays, while the second paragraph never gets a matching end tag
  // and leaves nothing.
  const struct {
    const char* name;
    // Holds raw bytes, not just text: the PNG case passes its length of 10 because the literal
    // ends in two zero bytes, and a string built without a length would stop after 8.
    std::string bytes;
    std::vector<std::string> texts;
  } cases[] = {
      {"cut off", "<?xml version=\"1.0\"?><FictionBook><body><p>Первый абзац.</p><p>Обры", {"Первый абзац."}},
      {"mismatched tags", fictionBook("<body><p>Первый абзац.</p><p>Второй</section></body>"), {"Первый абзац."}},
      {"not XML", std::string("\x89PNG\r\n\x1a\n\0\0", 10), {}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) {
    // 8 is the failed converter result, given here although rows may have been committed; the
    // texts are therefore compared separately.
    EXPECT_EQ(convert(writeDocument("book.fb2", c.bytes)), 8) << c.name;
    EXPECT_EQ(texts(), c.texts) << c.name;
  }
  // A path with no file behind it ends in the same result as markup that does not parse.
  EXPECT_EQ(convert("/External Card/missing.fb2"), 8);
}

TEST_F(cFb2ConvertTest, InternalEntitiesExpandButExternalOnesAreNeverRead)
{
  // The file really exists and holds a word that occurs nowhere in the book's markup, so finding
  // that word in a row would prove that the file was read.
  const std::string secret = m_root.writeFile("/Internal Card/secret.txt", "тайна");
  // The entity w is declared inside the document itself, so its text joins the sentence around it
  // and the paragraph stays one row.
  const std::string internal = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<!DOCTYPE FictionBook [<!ENTITY w \"слово\">]>"
                               "<FictionBook><body><p>Начало, &w; и конец.</p></body></FictionBook>";
  EXPECT_EQ(convert(writeDocument("book.fb2", internal)), 0);
  EXPECT_EQ(texts(), std::vector<std::string>{"Начало, слово и конец."});

  // A file reference in the markup is refused: the book fails rather than read the file.
  const std::string external = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<!DOCTYPE FictionBook [<!ENTITY s SYSTEM \"file://" + secret + "\">]>"
                               "<FictionBook><body><p>Начало.</p><p>&s;</p></body></FictionBook>";
  EXPECT_EQ(convert(writeDocument("book.fb2", external)), 8);
  // Rows stored before the refusal may remain after a failed parse, so this looks for the secret
  // word in whatever is there instead of expecting an empty database.
  for (const std::string& text : texts()) EXPECT_EQ(text.find("тайна"), std::string::npos) << text;

  // A DTD named by the DOCTYPE is not read either: what only it declares stays a reference.
  const std::string dtd = m_root.writeFile("/Internal Card/book.dtd", "<!ENTITY leak \"тайна\">");
  const std::string named = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<!DOCTYPE FictionBook SYSTEM \"file://" + dtd + "\">"
                            "<FictionBook><body><p>Начало &leak; конец.</p></body></FictionBook>";
  EXPECT_EQ(convert(writeDocument("book.fb2", named)), 0);
  // The name leak is not among HTML's named characters either, so it is stored with its ampersand
  // and semicolon. The conversion succeeds, unlike the one above, where the entity was declared in
  // the document as external and then used.
  EXPECT_EQ(texts(), std::vector<std::string>{"Начало &leak; конец."});
}

TEST_F(cFb2ConvertTest, AStopRollsEverythingBack)
{
  const struct {
    int key;
    // What the keyboard must still hold afterwards. The stop key is used up by the conversion (0),
    // while a joystick key that stops it stays pending for whoever reads the keyboard next.
    int pendingAfter;
  } cases[] = {{eScanStop, 0}, {eScanJoystickLeft, eScanJoystickLeft}, {eScanJoystickRight, eScanJoystickRight}};
  const std::string path = writeDocument(
      "book.fb2", fictionBook("<body><section><p>Один.</p><v>Строка</v><p>Два.</p></section></body>"));
  for (const auto& c : cases) {
    kbd_init();
    // The key is waiting before the conversion starts, so the test does not depend on timing.
    kbd_replace_pending_key(c.key);
    EXPECT_EQ(convert(path), 1) << c.key;
    // An empty table, not a shortened one: a stop takes back the whole transaction, whereas a
    // parse error keeps the rows before it.
    EXPECT_TRUE(rows().empty()) << c.key;
    EXPECT_EQ(kbd_pending_key(), c.pendingAfter) << c.key;
  }
}

TEST_F(cFb2ConvertTest, ABookWrittenByPandocReadsBack)
{
  const std::string path = pandocDocument("pandoc.fb2",
                                          "# Глава первая\n\nМороз и солнце. День чудесный!\n\n"
                                          "Ещё ты дремлешь, друг прелестный.\n\n## Часть вторая\n\n"
                                          "Пора, красавица, проснись.\n",
                                          "fb2", "--metadata title=Стихи");
  ASSERT_EQ(convert(path), 0);
  // Only rows that begin a paragraph are listed here, six of them; "День чудесный!" is missing
  // because it is the second sentence of its paragraph.
  EXPECT_EQ(paragraphStarts(), (std::vector<std::string>{"Стихи", "Глава первая", "Мороз и солнце.",
                                                         "Ещё ты дремлешь, друг прелестный.", "Часть вторая",
                                                         "Пора, красавица, проснись."}));
  const std::vector<Row> stored = rows();
  // The six paragraph starts and that one further sentence make seven rows. The assertion has to
  // end the test on any other count, as the checks below index up to stored[6].
  ASSERT_EQ(stored.size(), 7u);
  EXPECT_EQ(stored[3].text, "День чудесный!");
  EXPECT_EQ(stored[3].p, 0);
  // The book's title is stored before any section opens, hence section 0. The first heading opens
  // section 1 at depth 1, and the second-level heading nests inside it, so the last paragraph is
  // in section 2 at depth 2.
  EXPECT_EQ(stored[0].section, 0);
  EXPECT_EQ(stored[1].section, 1);
  EXPECT_EQ(stored[1].depth, 1);
  EXPECT_EQ(stored[6].section, 2);
  EXPECT_EQ(stored[6].depth, 2);
}

TEST_F(cFb2ConvertTest, ABookWithLinksAndANoteWrittenByPandocReadsTheLinksAndTheNoteOnce)
{
  const std::string path = pandocDocument("pandoc.fb2", sax_test::kLinksAndNoteMarkdown, "fb2");
  ASSERT_EQ(convert(path), 0);
  // The reference mark after "копии." is gone, and the note follows the body text once, as two
  // rows: its number "1" and its text.
  EXPECT_EQ(texts(), (std::vector<std::string>{"Лицензия Creative Commons разрешает копии.",
                                                "Calibre читает книги.", "1", "Текст сноски."}));
}

}  // namespace
