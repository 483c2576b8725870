// The Word 97-2003 converter through the conversion front: the text of its pieces as sentence
// rows, the files Word writes in all their shapes, stops, and damaged files.
#include "documents/convrows/tests/converter_fixture.h"
#include "documents/doc/DOC_Parser.h"
#include "documents/doc/tests/doc_word_files.h"

#include "app/keyboard/kbd_codes.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace converter_test;
using namespace doc_word_files;

namespace {

// Feeds Word files built in memory to the converter and checks the sentence rows it leaves in the
// database. The bytes go to one document path and are converted either through the front, which
// answers 0 for written, 1 for cancelled and 3 for an error, or by a parser run directly where its
// error text or progress calls matter. Document and database paths stay the same from case to
// case, so each case must replace or remove what the last one left. Keys pass through one shared
// mailbox, which is cleared so that no key leaks into the next case.
constexpr const char* kDocPath = "/External Card/a.doc";

using Word = cCompoundFileMaker;

struct TextCase {
  const char* name;
  // The flag of a piece is true for 8-bit text and false for 16-bit; the pieces are joined in this
  // order, with no paragraph break between them unless the text has one.
  std::vector<Piece> pieces;
  std::vector<std::string> texts;
  // One entry per expected text: 1 where the row starts a paragraph, 0 where it continues one.
  // "Plain words. More words." gives 1, 0.
  std::vector<int> paragraphFlags;
};

class cDocConvertTest : public cConverterTest {
protected:
  // Converts the case's pieces; the rows hold its texts with its paragraph starts.
  void expectRows(const TextCase& c)
  {
    // A fatal assertion in a helper leaves only the helper, so a failed conversion skips the row
    // checks of this case while the caller's loop goes on to the next.
    ASSERT_EQ(convertBytes(wordFile(c.pieces)), 0);
    EXPECT_EQ(texts(), c.texts);
    std::vector<int> flags;
    for (const Row& row : rows()) flags.push_back(row.p);
    EXPECT_EQ(flags, c.paragraphFlags);
  }

  // The .doc ending of the name is what makes the front choose the Word converter.
  int convertBytes(const std::string& bytes)
  {
    writeDocument("a.doc", bytes);
    return convert(kDocPath);
  }

  // Whether the database holds a converter stamp (a row that only a finished conversion gets).
  bool stamped()
  {
    if (!m_root.exists(kDbPath)) return false;
    Kompex::SQLiteDatabase db(m_root.hostPath(kDbPath), 2, nullptr);
    Kompex::SQLiteStatement statement(&db);
    // SQLite cannot prepare a query on a table that does not exist, so the schema is asked for the
    // table before its rows are counted.
    statement.Prepare("SELECT count(*) FROM sqlite_master WHERE name = 'metadata';");
    const bool hasMetadata = statement.Step() && statement.GetColumnInt(0) > 0;
    statement.Finalize();
    if (!hasMetadata) return false;
    statement.Prepare("SELECT count(*) FROM metadata WHERE name = 'coverter_version';");
    const bool stamp = statement.Step() && statement.GetColumnInt(0) > 0;
    statement.Finalize();
    return stamp;
  }

  // Row ids must run 1, 2, 3 ... whatever was skipped.
  void expectConsecutiveIds()
  {
    // Rows come back sorted by id, so a gap left by a skipped empty paragraph shows up as the
    // first mismatch. No rows at all would pass, which is why the texts are compared first.
    int expected = 1;
    for (const Row& row : rows()) EXPECT_EQ(row.id, expected++);
  }
};

// A converter that asks the user's key into the mailbox at a chosen progress call, or stops
// through its own progress answer, and counts the calls.
class cScriptedDocParser : public DOC_Parser {
public:
  using DOC_Parser::DOC_Parser;

  // Calls are counted from 1, so 0 here or in stopAtCall means that the event does not happen.
  int keyAtCall = 0;
  int key = eScanStop;
  int stopAtCall = 0;
  int calls = 0;
  std::vector<int> percents;

protected:
  int progress(int percent) override
  {
    percents.push_back(percent);
    ++calls;
    // The parser calls this after reading a chunk but before decoding it, so the key is already
    // waiting when a paragraph mark of the same chunk is handled.
    if (calls == keyAtCall) kbd_replace_pending_key(key);
    // A non-zero answer ends the run before the chunk just read is decoded, without the mailbox
    // being involved.
    return calls == stopAtCall ? 1 : 0;
  }
};

TEST_F(cDocConvertTest, PiecesBecomeParagraphsOfSentences)
{
  // Two cell marks and the row's own mark give three table markers. Each marker carries a blank on
  // both sides, hence the double blank in the expected text; the blank at the very end is not
  // stored.
  const std::u16string tableRow = Word::tableRow({u"\u0410", u"B"});
  const TextCase cases[] = {
      {"8-bit Latin and 16-bit Cyrillic pieces",
       {{u"Plain words. More words.\r", true}, {u"\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440.\r", false}},
       {"Plain words.", "More words.", "Привет, мир."},
       {1, 0, 1}},
      {"a piece continues the paragraph of the one before",
       {{u"Start of a ", true}, {u"\u0444\u0440\u0430\u0437\u044B.\r", false}},
       {"Start of a фразы."},
       {1}},
      {"empty paragraphs are skipped, ids stay consecutive",
       {{u"One.\r\r\rTwo.\r", true}},
       {"One.", "Two."},
       {1, 1}},
      {"the last paragraph needs no paragraph mark",
       {{u"First.\rLast words", true}},
       {"First.", "Last words"},
       {1, 1}},
      {"table cells and rows leave the table marker",
       {{u"Before.\r", true}, {tableRow + u"\r", false}},
       {"Before.", "А (маркер таблицы) B (маркер таблицы)  (маркер таблицы)"},
       {1, 1}},
      {"a drawn object leaves the picture marker",
       {{u"See\x08.\r", true}},
       {"See (вставленное изображение) ."},
       {1}},
      {"a field end without a begin is ignored", {{u"a\x15" u"b.\r", true}}, {"ab."}, {1}},
      {"blanks, hyphens and dropped marks",
       {{u"a\tb\x0B" u"c\x0C" u"d\u00A0e\x1E" u"f\x01g\x1Fh\x02i.\r", false}},
       {"a b c d e-fghi."},
       {1}},
      {"8-bit pieces are code page 1252",
       {{u"\x93Quoted\x94 \x96 it\x92s\x85\r", true}},
       {"\u201CQuoted\u201D \u2013 it\u2019s\u2026"},
       {1}},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    expectRows(c);
    expectConsecutiveIds();
    EXPECT_FALSE(stamped());  // the front leaves stamping to its caller
  }
}

TEST_F(cDocConvertTest, FieldsLeaveTheResultTheyShowAndDropTheirInstruction)
{
  // The parser counts open fields still waiting for their separator and keeps text only at zero.
  // In the nested IF case the count goes 1, 2 at PAGE, then 1 at its separator, so the inner "1"
  // is still dropped; the outer separator brings 0 and "x" is kept. Paragraph marks work even
  // inside an instruction, so an unclosed field still lets "Before" be stored.
  const TextCase cases[] = {
      {"a hyperlink in a sentence",
       {{u"\u0441\u043E\u043E\u0431\u0449\u0430\u0435\u0442 \"" +
             Word::field(u" HYPERLINK \"http://www.interfax.ru/\" ",
                         u"\u0418\u043D\u0442\u0435\u0440\u0444\u0430\u043A\u0441") +
             u"\".\r",
         false}},
       {"сообщает \"Интерфакс\"."},
       {1}},
      {"a hyperlink in an 8-bit piece",
       {{u"Go to " + Word::field(u" HYPERLINK \"http://example.org\" ", u"the site") + u" now.\r", true}},
       {"Go to the site now."},
       {1}},
      {"a page number",
       {{u"Page " + Word::field(u" PAGE ", u"3") + u" of " + Word::field(u" NUMPAGES ", u"7") + u".\r", true}},
       {"Page 3 of 7."},
       {1}},
      {"a field inside an instruction is part of it",
       {{u"A" + Word::field(u" IF " + Word::field(u" PAGE ", u"1") + u" = 1 \"x\" \"y\" ", u"x") + u"B.\r",
         false}},
       {"AxB."},
       {1}},
      {"a field inside a result shows its own result",
       {{Word::field(u" TOC \\o ", u"Intro " + Word::field(u" PAGEREF _Toc1 ", u"5")) + u"\r", true}},
       {"Intro 5"},
       {1}},
      {"a field without a separator shows nothing",
       {{u"Date: " + std::u16string(u"\x13 DATE \\@ \"d.M.yyyy\" \x15") + u"today.\r", true}},
       {"Date: today."},
       {1}},
      {"a second separator changes nothing", {{u"a\x13 X \x14" u"b\x14" u"c\x15" u"d.\r", true}}, {"abcd."}, {1}},
      {"a field never closed hides the rest of its instruction",
       {{u"Before\x13 HYPERLINK x\rAfter.\r", true}},
       {"Before"},
       {1}},
      {"a field never closed shows its result",
       {{u"Before \x13 HYPERLINK x\x14result\rAfter.\r", true}},
       {"Before result", "After."},
       {1, 1}},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    expectRows(c);
  }
}

TEST_F(cDocConvertTest, EveryShapeOfTheFileGivesTheSameText)
{
  // Mixing 8-bit and 16-bit pieces makes each file shape go through both ways of decoding, with a
  // wrong offset or order changing the texts.
  const std::vector<Piece> pieces = {{u"Title.\r", true},
                                     {u"\u0422\u0435\u043A\u0441\u0442 \u2014 \u00AB\u0434\u0430\u00BB.\r", false},
                                     {u"End.\r", true}};
  const std::vector<std::string> expected = {"Title.", "Текст — «да».", "End."};

  // Small streams ahead of the document push its streams past the first 128 mini sectors.
  cCompoundFileMaker deepMini(3);
  // Streams below 4096 bytes live in the mini stream, in sectors of 64 bytes. Each filler of 4000
  // bytes takes 63 of them, so three take 189, more than the 128 that one allocation sector of 512
  // bytes can describe.
  for (int i = 0; i < 3; ++i) deepMini.addStream("Filler" + std::to_string(i), std::string(4000, 'f'));
  deepMini.addWordDocument(pieces, {});
  // Past 109 allocation-table sectors the table is found through the double-indirect sectors.
  cCompoundFileMaker huge(3);
  // In sectors of 512 bytes this takes 14649 sectors; at 128 entries per allocation-table sector
  // that needs 115 of them, more than the 109 listed in the file header.
  huge.addStream("Data", std::string(7500000, 'd'));
  // A size of 4096 bytes or more moves the stream out of the mini stream, so its sectors are
  // looked up in the large allocation table itself.
  huge.addWordDocument(pieces, {.minimumSize = 6000});

  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"version 3", wordFile(pieces)},
      {"version 4", wordFile(pieces, {}, 4)},
      {"1Table beside a stale 0Table", wordFile(pieces, {.table1 = true, .staleTable = true})},
      {"fast saved: pieces out of order, formatting before the piece table",
       wordFile(pieces, {.staleTable = true, .fastSaved = true})},
      {"WordDocument in regular sectors", wordFile(pieces, {.minimumSize = 6000})},
      {"version 4, regular sectors", wordFile(pieces, {.table1 = true, .minimumSize = 9000}, 4)},
      {"deep in the mini stream", deepMini.build()},
      {"double-indirect allocation table", huge.build()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(convertBytes(c.bytes), 0);
    EXPECT_EQ(texts(), expected);
  }
}

TEST_F(cDocConvertTest, DamagedAndForeignFilesFailWithoutRows)
{
  for (const sDamagedFile& file : damagedFiles()) {
    SCOPED_TRACE(file.name);
    // A document rejected before the database is created leaves the path untouched, so rows of an
    // earlier conversion would otherwise be read as this one's.
    m_root.remove(kDbPath);
    EXPECT_EQ(convertBytes(file.bytes), 3);
    EXPECT_TRUE(rows().empty());
    EXPECT_FALSE(stamped());

    m_root.remove(kDbPath);
    // The front passes on only a number and prints the message, so the parser is run directly to
    // see which check refused the file.
    DOC_Parser parser(kDocPath, kDbPath);
    EXPECT_EQ(parser.run(), eDocRunFailed);
    // The message is a fixed beginning followed directly by the source path, so the expected
    // beginning has to include its closing blank.
    EXPECT_EQ(parser.errorText(), file.error + kDocPath);
    EXPECT_TRUE(rows().empty());
  }
}

TEST_F(cDocConvertTest, AParagraphThatNeverEndsFailsAtOneMebibyte)
{
  // Each letter is one byte of UTF-8, so after 2048 chunks of 512 the pending paragraph is exactly
  // 0x100000 bytes and the run fails there, before the last 100 letters are read.
  std::u16string text(0x100000 + 100, u'x');
  ASSERT_EQ(convertBytes(wordFile({{text, true}})), 3);
  EXPECT_TRUE(rows().empty());
  // Just below the limit the paragraph is stored.
  text.resize(0x100000 - 600);
  // The blanks turn one word of about a million letters into words of at most 80. There is still
  // no paragraph mark, so the text is stored by the step that runs after the last piece.
  for (size_t i = 80; i < text.size(); i += 80) text[i] = u' ';
  ASSERT_EQ(convertBytes(wordFile({{text, true}})), 0);
  EXPECT_FALSE(rows().empty());
}

TEST_F(cDocConvertTest, AStoppedConversionStoresNothing)
{
  std::vector<Piece> pieces;
  // Each piece is one paragraph of one sentence, so a full conversion gives exactly 40 rows. The
  // letters start again at A after 26.
  for (int i = 0; i < 40; ++i) pieces.push_back({u"Sentence number " + std::u16string(1, u'A' + i % 26) + u".\r", true});
  const std::string file = wordFile(pieces);

  // A Stop key waiting when the conversion starts: the first paragraph end stops it, the
  // key is taken and nothing is committed.
  kbd_init();
  kbd_replace_pending_key(eScanStop);
  EXPECT_EQ(convertBytes(file), 1);
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(kbd_pending_key(), 0);

  // JoystickLeft stops as well and stays for the reader.
  kbd_replace_pending_key(eScanJoystickLeft);
  EXPECT_EQ(convertBytes(file), 1);
  EXPECT_TRUE(rows().empty());
  // The key is still in the mailbox after the stop, so it must be cleared before the next
  // conversion is tried.
  EXPECT_EQ(kbd_pending_key(), eScanJoystickLeft);

  // Play goes on and stays pending.
  kbd_init();
  kbd_replace_pending_key(eScanPlay);
  EXPECT_EQ(convertBytes(file), 0);
  EXPECT_EQ(rows().size(), 40u);
  EXPECT_EQ(kbd_pending_key(), eScanPlay);
  kbd_init();
}

TEST_F(cDocConvertTest, AStopLateInTheDocumentRollsBackWhatWasStoredBefore)
{
  std::vector<Piece> pieces;
  // A piece of 15 units is 30 bytes, well below a chunk, so each piece is read by a progress call
  // of its own. At the third call two paragraphs have been handled already, which gives the
  // rollback something to undo.
  for (int i = 0; i < 60; ++i)
    pieces.push_back({u"\u0410\u0431\u0437\u0430\u0446 \u043D\u043E\u043C\u0435\u0440 " + std::u16string(1, u'0' + i % 10) + u".\r",
                      false});
  writeDocument("a.doc", wordFile(pieces));

  const struct {
    const char* name;
    int keyAtCall;
    int stopAtCall;
    int result;
  } cases[] = {
      {"Stop key at the third chunk", 3, 0, eDocRunStopped},
      {"the progress answer at the third chunk", 0, 3, eDocRunStopped},
      {"no stop", 0, 0, eDocRunConverted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kbd_init();
    // A new parser per case starts the call count and the percentages afresh. It is run without
    // the front, which would build its own parser and never call the scripted progress.
    cScriptedDocParser parser(kDocPath, kDbPath);
    parser.keyAtCall = c.keyAtCall;
    parser.stopAtCall = c.stopAtCall;
    EXPECT_EQ(parser.run(), c.result);
    // A stop is not a failure of the document, so it must leave no message, just as a full
    // conversion does.
    EXPECT_TRUE(parser.errorText().empty());
    if (c.result == eDocRunStopped) {
      EXPECT_TRUE(rows().empty());
      EXPECT_EQ(parser.calls, 3);
    } else {
      EXPECT_EQ(rows().size(), 60u);
      // Rising percentages, one per chunk, ending at 100.
      EXPECT_GT(parser.calls, 3);
      EXPECT_TRUE(std::is_sorted(parser.percents.begin(), parser.percents.end()));
      // The share is computed from bytes read against the total of the piece table, rounded down:
      // 30 of 1800 bytes give 1, and only the last chunk gives 100.
      EXPECT_EQ(parser.percents.back(), 100);
    }
  }
  kbd_init();
}

TEST_F(cDocConvertTest, ALongParagraphIsStoppedAtTheChunkAfterTheKey)
{
  // 40 KiB without a paragraph mark: past 8 KiB of pending text every chunk polls the keys.
  std::u16string text;
  while (text.size() < 40 * 1024) text += u"word ";
  // The loop ends at exactly 40960 bytes, which the parser reads as 80 chunks, so the latest key
  // below, at call 70, still falls inside the text.
  writeDocument("a.doc", wordFile({{text, true}}));

  const struct {
    int keyAtCall;
    int stoppedAfter;  // progress calls made in all
  } cases[] = {
      {5, 16},   // pending text reaches 8 KiB at the 16th chunk of 512 bytes
      {20, 20},  // past 8 KiB: the same chunk
      {70, 70},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyAtCall);
    kbd_init();
    cScriptedDocParser parser(kDocPath, kDbPath);
    parser.keyAtCall = c.keyAtCall;
    EXPECT_EQ(parser.run(), eDocRunStopped);
    // With no paragraph mark to notice the key, the stop comes from the poll after a chunk is
    // decoded. A key at call 5 finds only 2560 bytes pending and waits until 16 times 512 reaches
    // 8192.
    EXPECT_EQ(parser.calls, c.stoppedAfter);
    EXPECT_TRUE(rows().empty());
  }
  kbd_init();
}

TEST_F(cDocConvertTest, ADatabaseThatCannotBeCreatedIsAConverterError)
{
  // The document is a readable one, so the error can only come from the database.
  writeDocument("a.doc", wordFile(sampleText()));
  cDocDbNavigator navigator(2100);
  // The fixture makes no folder of this name, and SQLite creates a database file but not the
  // folder above it.
  EXPECT_EQ(navigator.convert(kDocPath, "/Internal Card/RUNTIME/MISSING/doc.db", 0, nullptr, nullptr, 0), 3);
  EXPECT_FALSE(m_root.exists("/Internal Card/RUNTIME/MISSING/doc.db"));
}

}  // namespace
