// DOCX through docplain and the DOCX converter: paragraphs of Word and pandoc packages read
// back as runs and as stored sentences, damaged packages, and the user's stop.
#include "documents/plain/DOCX_Parser.h"
#include "documents/plain/tests/plain_fixture.h"

#include "app/keyboard/kbd_codes.h"
#include "app/win32any/plain_files.h"
#include "documents/convrows/conv_space.h"
#include "testsupport/inflating_docx.h"

#include <optional>

using namespace converter_test;
using namespace plain_test;

namespace {

// What Word and LibreOffice write around the text of a paragraph: runs split inside a word,
// hyperlinks, smart tags, content controls, fields (complex and simple), tabs and breaks,
// tracked changes, tables and a text box with its fallback copy.
const char* const kWordBody =
    "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>Глава первая</w:t></w:r></w:p>"
    "<w:p><w:r><w:t>При</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>вет</w:t></w:r>"
    "<w:r><w:t xml:space=\"preserve\">, </w:t></w:r><w:hyperlink r:id=\"rId5\"><w:r><w:t>ссылка</w:t></w:r>"
    "</w:hyperlink><w:r><w:t xml:space=\"preserve\"> и </w:t></w:r><w:smartTag w:element=\"metricconverter\">"
    "<w:r><w:t>5 км</w:t></w:r></w:smartTag><w:r><w:t>.</w:t></w:r></w:p>"
    "<w:p><w:r><w:t xml:space=\"preserve\">Страница </w:t></w:r><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
    "<w:r><w:instrText xml:space=\"preserve\"> PAGE </w:instrText></w:r><w:r><w:fldChar "
    "w:fldCharType=\"separate\"/></w:r><w:r><w:t>7</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>"
    "<w:r><w:t xml:space=\"preserve\"> из </w:t></w:r><w:fldSimple w:instr=\" NUMPAGES \"><w:r><w:t>9</w:t>"
    "</w:r></w:fldSimple><w:r><w:t>.</w:t></w:r></w:p>"
    "<w:sdt><w:sdtPr><w:alias w:val=\"Поле\"/></w:sdtPr><w:sdtContent><w:p><w:r><w:t>Текст в элементе "
    "управления.</w:t></w:r></w:p></w:sdtContent></w:sdt>"
    "<w:p><w:r><w:t>Слева</w:t></w:r><w:r><w:tab/><w:t>справа</w:t><w:br/><w:t>ниже</w:t></w:r>"
    "<w:del w:id=\"1\" w:author=\"a\"><w:r><w:delText>удалено</w:delText></w:r></w:del>"
    "<w:ins w:id=\"2\" w:author=\"a\"><w:r><w:t xml:space=\"preserve\"> вставлено</w:t></w:r></w:ins>"
    "<w:r><w:t xml:space=\"preserve\"> северо</w:t><w:noBreakHyphen/><w:t>запад.</w:t></w:r></w:p>"
    "<w:p/><w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr></w:p>"
    "<w:tbl><w:tblPr/><w:tr><w:tc><w:p><w:r><w:t>Ячейка один.</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r>"
    "<w:t>Ячейка два.</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
    "<w:p><w:r><w:t xml:space=\"preserve\">До рамки </w:t></w:r><w:r><mc:AlternateContent>"
    "<mc:Choice Requires=\"wps\"><w:drawing><wps:txbx><w:txbxContent><w:p><w:r><w:t>В рамке.</w:t></w:r></w:p>"
    "</w:txbxContent></wps:txbx></w:drawing></mc:Choice><mc:Fallback><w:pict><w:txbxContent><w:p><w:r>"
    "<w:t>В рамке.</w:t></w:r></w:p></w:txbxContent></w:pict></mc:Fallback></mc:AlternateContent></w:r>"
    "<w:r><w:t>и после.</w:t></w:r></w:p>"
    "<w:p><w:r><w:t>Первое предложение. Второе предложение.</w:t></w:r></w:p>";

// What kWordBody must read back as. Runs split inside a word join up, a tab or a break becomes one
// blank, and a field leaves its last result (7 and 9) but not its instruction. Deleted text is
// gone and inserted text stays. The two empty paragraphs give no run. The text box comes once,
// without its fallback copy, and ahead of the paragraph that holds it.
const std::vector<std::string> kWordRuns = {
    "Глава первая",
    "Привет, ссылка и 5 км.",
    "Страница 7 из 9.",
    "Текст в элементе управления.",
    "Слева справа ниже вставлено северо-запад.",
    "Ячейка один.",
    "Ячейка два.",
    "В рамке.",
    "До рамки и после.",
    "Первое предложение. Второе предложение.",
};

class cDocxConvertTest : public cPlainTest {};

TEST_F(cDocxConvertTest, DocplainGivesOneRunPerParagraphOfAWordPackage)
{
  // The same body goes under two names for the main part, so a reader that relied on the fixed
  // name word/document.xml would fail the second round.
  const struct {
    const char* partName;
  } packages[] = {{"word/document.xml"}, {"word/document2.xml"}};
  for (const auto& package : packages) {
    const std::string path = docxDocument("word.docx", kWordBody, package.partName);
    cRunCollector collector;
    EXPECT_EQ(collector.parse(path), eDocplainOk) << package.partName;
    EXPECT_EQ(collector.texts(), kWordRuns) << package.partName;
    // Ends the test here when there are no runs, since the next line indexes the first one.
    ASSERT_FALSE(collector.runs.empty());
    EXPECT_EQ(collector.runs[0].tag, "Heading1");
    // At least one cancel check per run, here ten, so that a stop does not have to wait for the
    // end of the document.
    EXPECT_GE(collector.cancelChecks, static_cast<int>(kWordRuns.size()));
  }
}

TEST_F(cDocxConvertTest, ParagraphsOfAWordPackageAreStoredAsSentences)
{
  const std::string path = docxDocument("word.docx", kWordBody);
  EXPECT_EQ(convert(path), 0);
  // The last run holds two sentences, so it is left out of the copy and added again in its two
  // halves: nine runs and two halves make eleven rows.
  std::vector<std::string> expected(kWordRuns.begin(), kWordRuns.end() - 1);
  expected.push_back("Первое предложение.");
  expected.push_back("Второе предложение.");
  EXPECT_EQ(texts(), expected);
  // Every paragraph starts one; the second sentence of the last continues it.
  std::vector<std::string> starts(kWordRuns.begin(), kWordRuns.end() - 1);
  starts.push_back("Первое предложение.");
  EXPECT_EQ(paragraphStarts(), starts);
  // The ids run on from 1 without a gap across the paragraphs, which shows that the counter is
  // carried from one run to the next. Section and depth stay 0 in plain conversions.
  const std::vector<Row> stored = rows();
  for (size_t i = 0; i < stored.size(); ++i) {
    EXPECT_EQ(stored[i].id, static_cast<int>(i + 1));
    EXPECT_EQ(stored[i].section, 0);
    EXPECT_EQ(stored[i].depth, 0);
  }
}

TEST_F(cDocxConvertTest, APandocDocumentReadsBackParagraphByParagraph)
{
  // Markdown whose marks must not reach the text: the heading sign, the bold stars, the link's
  // address and the list bullets. The heading has no full stop and still has to come out as a
  // sentence of its own.
  const std::string path = pandocDocument("pandoc.docx",
                                          "# Заголовок\n\n"
                                          "Первый абзац. В нём два предложения.\n\n"
                                          "Второй абзац с **жирным** словом и [ссылкой](http://example.com).\n\n"
                                          "- Пункт один.\n- Пункт два.\n",
                                          "docx");
  EXPECT_EQ(convert(path), 0);
  EXPECT_EQ(texts(), (std::vector<std::string>{"Заголовок", "Первый абзац.", "В нём два предложения.",
                                               "Второй абзац с жирным словом и ссылкой.", "Пункт один.",
                                               "Пункт два."}));
  // Five starts for six sentences: the second sentence of the first paragraph continues it and is
  // missing here.
  EXPECT_EQ(paragraphStarts(), (std::vector<std::string>{"Заголовок", "Первый абзац.",
                                                         "Второй абзац с жирным словом и ссылкой.", "Пункт один.",
                                                         "Пункт два."}));
}

// Notes parts as Word writes them: the separator lines above the notes (ids -1 and 0) and a
// continuation notice the user typed come first, then the notes by id.
std::string notesPart(const char* kind, const std::string& notes)
{
  // The kind is the singular element name: "footnote" gives the root w:footnotes and the elements
  // w:footnote.
  const std::string root = std::string("w:") + kind + "s";
  const std::string note = std::string("w:") + kind;
  // The notice has ordinary text and a positive id, 5, so only its w:type sets it apart from a
  // real note. No expected list in these tests contains its text.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<" + root +
         " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
         "<" + note + " w:type=\"separator\" w:id=\"-1\"><w:p><w:pPr><w:spacing w:after=\"0\"/></w:pPr><w:r>"
         "<w:separator/></w:r></w:p></" + note + ">"
         "<" + note + " w:type=\"continuationSeparator\" w:id=\"0\"><w:p><w:r><w:continuationSeparator/></w:r>"
         "</w:p></" + note + ">"
         "<" + note + " w:type=\"continuationNotice\" w:id=\"5\"><w:p><w:r><w:t>Продолжение на следующей "
         "странице.</w:t></w:r></w:p></" + note + ">" +
         notes + "</" + root + ">";
}

// One note: the number mark, the blank Word puts after it, then the paragraphs' text.
std::string wordNote(const char* kind, int id, const std::vector<std::string>& paragraphs)
{
  // A kind other than "footnote" is taken as an endnote.
  const std::string mark = std::string(kind) == "footnote" ? "footnoteRef" : "endnoteRef";
  std::string xml = std::string("<w:") + kind + " w:id=\"" + std::to_string(id) + "\">";
  for (size_t i = 0; i < paragraphs.size(); ++i) {
    xml += "<w:p><w:pPr><w:pStyle w:val=\"FootnoteText\"/></w:pPr>";
    // Only a note's first paragraph carries the mark and the blank. The expected runs begin with
    // the note's first letter, so the blank has to be trimmed away.
    if (i == 0)
      xml += "<w:r><w:rPr><w:rStyle w:val=\"FootnoteReference\"/></w:rPr><w:" + mark +
             "/></w:r><w:r><w:t xml:space=\"preserve\"> </w:t></w:r>";
    xml += "<w:r><w:t>" + paragraphs[i] + "</w:t></w:r></w:p>";
  }
  return xml + "</w:" + kind + ">";
}

// Note 2 has two paragraphs and must give two runs. No body refers to note 3, and its text must
// not turn up.
const std::string kFootnotes = notesPart("footnote", wordNote("footnote", 1, {"Сноска один."}) +
                                                         wordNote("footnote", 2, {"Сноска два.", "Её второй абзац."}) +
                                                         wordNote("footnote", 3, {"Сноска без ссылки."}));
// Has the same id, 1, as a footnote: ids are told apart by kind, and a lookup that mixed the two
// kinds would fetch the wrong text.
const std::string kEndnotes = notesPart("endnote", wordNote("endnote", 1, {"Концевая сноска."}));

// The body refers to footnote 2 before footnote 1, and to the endnote before both.
const char* const kNotedBody =
    "<w:p><w:r><w:t>Начало текста.</w:t></w:r><w:r><w:rPr><w:rStyle w:val=\"EndnoteReference\"/></w:rPr>"
    "<w:endnoteReference w:id=\"1\"/></w:r><w:r><w:footnoteReference w:id=\"2\"/></w:r>"
    "<w:r><w:t xml:space=\"preserve\"> Продолжение.</w:t></w:r></w:p>"
    "<w:p><w:r><w:t>Второй абзац.</w:t></w:r><w:r><w:footnoteReference w:id=\"1\"/></w:r>"
    "<w:r><w:footnoteReference w:id=\"2\"/></w:r></w:p>";

std::string documentRels(const std::string& footnotesTarget, const std::string& endnotesTarget)
{
  // Relationships are recognised by this type and not by their target. The external hyperlink
  // below ends in footnotes.xml on purpose: a reader that matched file names would take it for the
  // notes part.
  const std::string type = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"" + type + "styles\" Target=\"styles.xml\"/>"
         "<Relationship Id=\"rId2\" Type=\"" + type + "hyperlink\" Target=\"http://example.com/footnotes.xml\" "
         "TargetMode=\"External\"/>"
         "<Relationship Id=\"rId3\" Type=\"" + type + "footnotes\" Target=\"" + footnotesTarget + "\"/>"
         "<Relationship Id=\"rId4\" Type=\"" + type + "endnotes\" Target=\"" + endnotesTarget + "\"/>"
         "</Relationships>";
}

TEST_F(cDocxConvertTest, FootnotesThenEndnotesFollowTheBodyInTheOrderOfReference)
{
  const std::vector<std::string> body = {"Начало текста. Продолжение.", "Второй абзац."};
  // Footnote 2 comes first because the body refers to it first, and its second reference does not
  // repeat it. The endnote is last although its reference stands before both footnotes.
  std::vector<std::string> withNotes = body;
  for (const char* note : {"Сноска два.", "Её второй абзац.", "Сноска один.", "Концевая сноска."})
    withNotes.push_back(note);
  // Put under the usual name while the relationships point elsewhere. Its ids 1 and 2 are those
  // the body refers to, so its texts would show up if the usual name won.
  const std::string decoy = notesPart("footnote", wordNote("footnote", 1, {"Не та сноска."}) +
                                                      wordNote("footnote", 2, {"Тоже не та."}));
  // Paths in the relationships resolve from the word folder. "notes/../notes/fn.xml" is
  // word/notes/fn.xml, a leading slash starts at the package root, and "../../fn.xml" climbs out
  // of the package, which costs the footnotes but not the endnotes. In the cut-off case footnote 1
  // lies whole before the cut at the start of note 2, yet it is not expected either: a damaged
  // notes part is left out as a whole.
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> parts;
    std::vector<std::string> runs;
  } cases[] = {
      {"usual names, named by relationships",
       {{"word/_rels/document.xml.rels", documentRels("footnotes.xml", "endnotes.xml")},
        {"word/footnotes.xml", kFootnotes},
        {"word/endnotes.xml", kEndnotes}},
       withNotes},
      {"usual names without relationships", {{"word/footnotes.xml", kFootnotes}, {"word/endnotes.xml", kEndnotes}},
       withNotes},
      {"other names, relative and absolute",
       {{"word/_rels/document.xml.rels", documentRels("notes/../notes/fn.xml", "/word/notes/en.xml")},
        {"word/notes/fn.xml", kFootnotes},
        {"word/notes/en.xml", kEndnotes},
        {"word/footnotes.xml", decoy}},
       withNotes},
      {"a target outside the package",
       {{"word/_rels/document.xml.rels", documentRels("../../fn.xml", "endnotes.xml")},
        {"word/endnotes.xml", kEndnotes}},
       {body[0], body[1], "Концевая сноска."}},
      {"no notes parts", {}, body},
      // The damage is not the body's: it and the endnotes stay.
      {"footnotes cut off",
       {{"word/footnotes.xml", kFootnotes.substr(0, kFootnotes.find("<w:footnote w:id=\"2\">") + 30)},
        {"word/endnotes.xml", kEndnotes}},
       {body[0], body[1], "Концевая сноска."}},
  };
  for (const auto& c : cases) {
    const std::string path = "/External Card/notes.docx";
    // Each case overwrites the same file, and the last one's package is used again after the loop.
    docxPackage(m_root.hostPath(path), kNotedBody, "word/document.xml", c.parts);
    cRunCollector collector;
    EXPECT_EQ(collector.parse(path), eDocplainOk) << c.what;
    EXPECT_EQ(collector.texts(), c.runs) << c.what;
  }

  // A stop among the notes is a stop.
  cRunCollector stopping;
  // That package has cut-off footnotes and so gives three runs, two of the body and the endnote.
  // Stopping after the third therefore falls on a note, and must be reported as a stop although no
  // more text would follow.
  stopping.stopAfter = 3;
  EXPECT_EQ(stopping.parse("/External Card/notes.docx"), eDocplainStopped);
  EXPECT_EQ(stopping.runs.size(), 3u);
}

TEST_F(cDocxConvertTest, APandocDocumentsFootnotesAreStoredAfterItsBody)
{
  // The reference marks must leave no trace in the sentences around them, and the text after the
  // first mark has to stay in the same paragraph.
  const std::string path = pandocDocument("notes.docx",
                                          "Текст с примечанием.[^1] Ещё текст.[^2]\n\n"
                                          "Второй абзац.\n\n"
                                          "[^1]: Первая сноска.\n"
                                          "[^2]: Вторая сноска. В ней два предложения.\n",
                                          "docx");
  EXPECT_EQ(convert(path), 0);
  EXPECT_EQ(texts(), (std::vector<std::string>{"Текст с примечанием.", "Ещё текст.", "Второй абзац.", "Первая сноска.",
                                               "Вторая сноска.", "В ней два предложения."}));
  // A note starts a paragraph just as a body paragraph does. Four starts for six sentences: the
  // second ones of the first paragraph and of the second note continue theirs.
  EXPECT_EQ(paragraphStarts(), (std::vector<std::string>{"Текст с примечанием.", "Второй абзац.", "Первая сноска.",
                                                         "Вторая сноска."}));
}

TEST_F(cDocxConvertTest, ADamagedPackageIsAConverterErrorWithNothingStored)
{
  // The first paragraph is whole and the second breaks off inside its text element, so the parser
  // has handed over one run before it meets the damage.
  const std::string truncated = "<w:p><w:r><w:t>Первый абзац.</w:t></w:r></w:p><w:p><w:r><w:t>Обрыв";
  const struct {
    const char* what;
    int docplain;
  } cases[] = {
      {"not an archive", eDocplainDamaged},
      {"no document part", eDocplainDamaged},
      {"document cut off", eDocplainDamaged},
      {"missing file", eDocplainCannotOpen},
  };
  for (const auto& c : cases) {
    const std::string what = c.what;
    const std::string path = "/External Card/damaged.docx";
    // The cases share one path. Without this the missing-file case, which writes nothing, would
    // find the package of the case before it.
    m_root.remove(path);
    if (what == "not an archive") writeDocument("damaged.docx", "Это не архив, а просто текст.");
    if (what == "no document part") {
      cZipMaker zip;
      // A sound archive with parts in it, but none that is the document.
      zip.add("[Content_Types].xml", "<Types/>").add("word/styles.xml", "<w:styles/>");
      ASSERT_TRUE(zip.write(m_root.hostPath(path)));
    }
    if (what == "document cut off") {
      cZipMaker zip;
      zip.add("word/document.xml",
              "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
                  truncated);
      ASSERT_TRUE(zip.write(m_root.hostPath(path)));
    }
    cRunCollector collector;
    EXPECT_EQ(collector.parse(path), c.docplain) << what;
    // The paragraph before the damage was handed over; the conversion must not keep it.
    EXPECT_EQ(collector.runs.size(), what == "document cut off" ? 1u : 0u) << what;
    // A file that cannot be opened and a damaged one differ for docplain but not here:
    // DOCX_Parser::run() folds both into eRunFailed.
    EXPECT_EQ(convert(path), 3) << what;
    EXPECT_TRUE(rows().empty()) << what;
  }
}

TEST_F(cDocxConvertTest, APartThatInflatesBeyondTheCapIsRefusedBeforeItIsRead)
{
  // 64 bits wide because 10240 MiB is 10737418240 bytes, more than a 32-bit number can hold.
  constexpr uint64_t kMiB = 1 << 20;
  const std::string path = "/External Card/inflating.docx";
  const struct {
    uint64_t inflated;
    int docplain;
  } cases[] = {
      {2 * kMiB, eDocplainOk},
      {300 * kMiB, eDocplainDamaged},
      {10240 * kMiB, eDocplainDamaged},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(write_inflating_docx(m_root.hostPath(path), c.inflated)) << c.inflated;
    cRunCollector collector;
    EXPECT_EQ(collector.parse(path), c.docplain) << c.inflated;
    // The refused packages must not give even one run, which shows that the size is checked before
    // reading and not while the text is handed over.
    if (c.docplain != eDocplainOk) {
      EXPECT_TRUE(collector.runs.empty()) << c.inflated;
      EXPECT_EQ(convert(path), 3) << c.inflated;
      EXPECT_TRUE(rows().empty()) << c.inflated;
      continue;
    }
    // The small one reads whole: the package is sound, only its size is refused.
      EXPECT_GT(collector.runs.size(), 2 * kMiB / 200);
    // An ASSERT, since the loop goes over more than 10485 runs (2 MiB / 200) and the first wrong
    // one is enough to end the test.
    for (const plain_test::Run& run : collector.runs) ASSERT_EQ(run.text, "Строка за строкой, страница за страницей.");
  }
}

TEST_F(cDocxConvertTest, TheInternalCardsReserveStopsAConversionAsAnError)
{
  const std::string path = "/External Card/inflating.docx";
  ASSERT_TRUE(write_inflating_docx(m_root.hostPath(path), 1 << 20));
  // One byte below the reserve fails, and exactly the reserve, tried next, succeeds. The shortage
  // has to come back as the error 3, not as the 1 of a user's stop.
  internal_card_free_bytes_override(kConvFreeSpaceReserve - 1);
  EXPECT_EQ(convert(path), 3);
  EXPECT_TRUE(rows().empty());
  internal_card_free_bytes_override(kConvFreeSpaceReserve);
  EXPECT_EQ(convert(path), 0);
  EXPECT_FALSE(rows().empty());
  // Takes the override away again, because it is not part of the fixture and would otherwise still
  // be in force for later tests.
  internal_card_free_bytes_override(std::nullopt);
}

TEST_F(cDocxConvertTest, KeysDuringTheConversionStopItOrAreLeftAlone)
{
  const std::string path = docxDocument("word.docx", kWordBody);
  // The four ways a key can be treated. Stop ends the conversion and is consumed. Joystick left
  // ends it too but stays pending for whoever reads the keys next. Sleep is consumed without
  // ending anything, and Play is neither consumed nor obeyed.
  const struct {
    int key;
    int result;
    int pendingAfter;
  } cases[] = {
      {eScanStop, 1, 0},
      {eScanJoystickLeft, 1, eScanJoystickLeft},
      {eScanSleep, 0, 0},
      {eScanPlay, 0, eScanPlay},
  };
  for (const auto& c : cases) {
    // Clears the keyboard state, since the joystick case leaves its key pending.
    kbd_init();
    kbd_replace_pending_key(c.key);
    EXPECT_EQ(convert(path), c.result) << c.key;
    EXPECT_EQ(kbd_pending_key(), c.pendingAfter) << c.key;
    // A finished conversion has eleven rows, one more than there are runs, because the last run is
    // two sentences. A stopped one has none.
    EXPECT_EQ(rows().size(), c.result == 0 ? kWordRuns.size() + 1 : 0u) << c.key;
  }
}

// Presses Stop while the first paragraph is stored.
class cStoppingDocx : public DOCX_Parser {
public:
  using DOCX_Parser::DOCX_Parser;
  int onText(const char* text) override
  {
    ++calls;
    // The key is pressed only after the base method has returned, so the first paragraph is stored
    // undisturbed and its answer 1 is passed on. The stop must then be found by docplain's own
    // cancel check, not through the callback's answer.
    const int answer = DOCX_Parser::onText(text);
    kbd_replace_pending_key(eScanStop);
    return answer;
  }
  int calls = 0;
};

TEST_F(cDocxConvertTest, AStopAfterSomeParagraphsRollsThemBack)
{
  const std::string path = docxDocument("word.docx", kWordBody);
  std::wstring wide;
  // The parser takes the source path as a wide string, while the database path stays narrow.
  cp1251_to_wide(path, wide);
  cStoppingDocx parser(wide, kDbPath);
  EXPECT_EQ(parser.run(), DOCX_Parser::eRunStopped);
  // One call means that the key was noticed before the second paragraph was handed over.
  EXPECT_EQ(parser.calls, 1);
  // The check that saw Stop also consumed it.
  EXPECT_EQ(kbd_pending_key(), 0);
  // The first paragraph had been stored by then, so an empty table proves the rollback and not
  // just an early end.
  EXPECT_TRUE(rows().empty());
}

}  // namespace
