// Converting plain-text files into sentence databases: paragraphs from blank lines and
// indentation, Russian texts in every encoding read back, the empty file, stop requests at
// every stage, and failures that must leave nothing committed.
#include "platform/encdetect/encoding_detect.h"
#include "documents/sentencedb/cSentenceDb.h"
#include "documents/txt/TXT_Parser.h"
#include "documents/txt/tests/txt_fixture.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/iconv_recode.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cwchar>
#include <functional>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Runs whole conversions and checks the returned status and what the database file holds
// afterwards. convert() writes the bytes as the source file and parses them with a new TXT_Parser,
// so that no parser state passes from one case to the next; the tests then read the result through
// connections of their own. The progress callback serves to request stops and to set faults in
// mid-run, and an overridden readBlock() supplies read errors. When a run stops or fails, its rows
// must not be visible to those connections.
class TxtParse : public cTxtFixture {
protected:
  int convert(const std::string& bytes, int32_t encoding, ConvProgressCallback callback = nullptr,
              void* context = nullptr) {
    writeSource(bytes);
    TXT_Parser parser(callback, context);
    return parser.parse(kSourcePath, sourcePathWide(), kDbPath, encoding);
  }
};

TEST_F(TxtParse, ParagraphsFollowBlankLinesAndDeeperIndentation) {
  struct Case {
    const char* text;
    std::vector<std::string> rows;
  };
  // With bare LF one empty line does not yet start a paragraph but two do; with CR LF, or when the
  // line holds blanks, one is enough. Indentation counts only when it grows against the line
  // before: 2, 4 and 2 blanks give the flags 1, 1, 0, the first because the document begins there.
  // In the last case only the first sentence is flagged, as a plain line break starts no
  // paragraph.
  const Case cases[] = {
      {"a\n\nb", {"a|1", "b|0"}},
      {"a\n\n\nb", {"a|1", "b|1"}},
      {"a\r\n\r\nb", {"a|1", "b|1"}},
      {"a\r\nb\r\nc", {"a|1", "b|0", "c|0"}},
      {"  a\n    b\n  c", {"a|1", "b|1", "c|0"}},
      {"    a\n  b", {"a|1", "b|0"}},
      {"\ta\n\tb\n\t\tc", {"a|1", "b|0", "c|1"}},
      {"a\n  \nb", {"a|1", "b|1"}},
      {"  a\r\n\r\n  b", {"a|1", "b|1"}},
      {"Раз. Два.\nТри.", {"Раз.|1", "Два.|0", "Три.|0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(convert(c.text, eUtf8), eTxtParseDone);
    EXPECT_EQ(sentenceRows(), c.rows);
  }
}

TEST_F(TxtParse, EmptyFileHasMetadataAndOnePage) {
  // An empty source is a success: the metadata is stored and there is one page at offset 0, though
  // there is no sentence for it to show.
  ASSERT_EQ(convert("", eWin1251), eTxtParseDone);
  EXPECT_THAT(sentenceRows(), IsEmpty());
  EXPECT_THAT(rows("SELECT name || '=' || value FROM metadata ORDER BY name"),
              ElementsAre("encoding=1", "encoding name=eWin1251",
                          "src_path=/External Card/books/Книга.txt"));
  EXPECT_THAT(rows("SELECT offset FROM pages"), ElementsAre("0"));
}

// A Russian text of several paragraphs, its sentences as they must come back, and its CR LF
// form in UTF-8.
const char* const kRussianText =
    "Глава первая\r\n"
    "\r\n"
    "Ёжик шёл по лесу. Было тихо, и он думал о зиме.\r\n"
    "Вдруг он услышал шорох!\r\n"
    "\r\n"
    "    Кто там? Никто не ответил.\r\n"
    "Ёжик пошёл дальше.\r\n";

struct Expected {
  const wchar_t* text;
  bool paragraph;
};

// "Вдруг" begins a new line without indentation, so it stays in the paragraph; "Кто там?" comes
// after an empty line and begins one.
const Expected kRussianSentences[] = {
    {L"Глава первая", true},          {L"Ёжик шёл по лесу.", true},
    {L"Было тихо, и он думал о зиме.", false}, {L"Вдруг он услышал шорох!", false},
    {L"Кто там?", true},              {L"Никто не ответил.", false},
    {L"Ёжик пошёл дальше.", false},
};

TEST_F(TxtParse, RussianTextsReadBackInEveryEncoding) {
  struct Case {
    const char* iconvName;
    int32_t encoding;
    std::string signature;
  };
  const Case cases[] = {
      {"CP1251", eWin1251, ""},         {"UTF-8", eUtf8, ""},        {"UTF-8", eUtf8, "\xEF\xBB\xBF"},
      {"KOI8-R", eKoi8r, ""},           {"CP866", eCp866, ""},       {"ISO-8859-5", eIso5, ""},
      {"MAC-CYRILLIC", eMacOsRus, ""},  {"UTF-16LE", eUtf16Le, "\xFF\xFE"},
      {"UTF-16BE", eUtf16Be, "\xFE\xFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.iconvName + c.signature);
    // The signature is put in front by hand, since iconv writes none for the UTF-16 names with a
    // fixed byte order. The first sentence must still come back unchanged at offset 0, so the
    // signature may be neither stored nor counted.
    const std::string bytes = c.signature + iconvRecode("UTF-8", c.iconvName, kRussianText);
    ASSERT_EQ(convert(bytes, c.encoding), eTxtParseDone);

    cSentenceDb db;
    ASSERT_TRUE(db.open(kDbPath));
    int32_t offset = 0;
    int32_t id = 0;
    for (const Expected& expected : kRussianSentences) {
      SentenceRecord record;
      ASSERT_EQ(db.sentenceById(++id, record), id);
      EXPECT_EQ(record.textUtf16, expected.text);
      EXPECT_EQ(record.paragraphStart, expected.paragraph) << id;
      EXPECT_EQ(record.offset, offset);
      // Offsets count the UTF-16 units of the sentences alone, without line ends or the blanks
      // between them: "Глава первая" has 12, so the second sentence starts at 12 and, being 17
      // long, puts the third at 29.
      offset += static_cast<int32_t>(std::wcslen(expected.text));
    }
    SentenceRecord record;
    EXPECT_EQ(db.sentenceById(id + 1, record), 0);
    // Sentences 3 and 4 carry no flag, so the next paragraph start after sentence 2 is 5.
    EXPECT_EQ(db.paragraphStart(2, false, record), 5);
    EXPECT_THAT(rows("SELECT value FROM metadata WHERE name = 'encoding'"),
                ElementsAre(std::to_string(c.encoding)));
    int32_t page = 0, pageOffset = -1, pages = 0;
    EXPECT_EQ(db.pageOfOffset(0, page, pageOffset, pages), 1);
    EXPECT_EQ(pages, 1);
  }
}

// The length 12 is given because the zero bytes would otherwise end the string: two bytes of
// signature and five units of two bytes. The whole bad line is lost, its good "a" included, and
// two sentences stand in for it; the run goes on to "b" and still reports success.
TEST_F(TxtParse, LineTheConverterRejectsBecomesTheErrorSentence) {
  // A lone high surrogate has no UTF-8 form.
  const std::string bytes = std::string("\xFF\xFE" "a\0\0\xD8\r\0\n\0" "b\0", 12);
  ASSERT_EQ(convert(bytes, eUtf16Le), eTxtParseDone);
  EXPECT_THAT(sentenceRows(), ElementsAre("Неверная кодировка.|1", "Файл /External Card/books/Книга.txt|0", "b|0"));
}

TEST_F(TxtParse, LongDocumentGetsPagesAndProgressRunsToTheEnd) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "Строка номер " + std::to_string(i) + " готова.\r\n";
  struct Progress {
    std::vector<int> percents;
    static int callback(int percent, void* context) {
      static_cast<Progress*>(context)->percents.push_back(percent);
      return 0;
    }
  } progress;
  ASSERT_EQ(convert(iconvRecode("UTF-8", "CP1251", text), eWin1251, Progress::callback, &progress),
            eTxtParseDone);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM sentences"), std::vector<std::string>{"3000"});
  // The sentences hold 73,890 characters in all, so more than ten pages means an average page of
  // at most 6,717.
  EXPECT_GT(std::stoi(rows("SELECT COUNT(*) FROM pages")[0]), 10);

  std::vector<int> reported;
  // Negative values are mere stop checks; a -1 between two percentages would make the sorted check
  // below fail.
  for (const int percent : progress.percents)
    if (percent >= 0) reported.push_back(percent);
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.front(), 0);
  EXPECT_EQ(reported.back(), 100);
  EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
  // Once per line at least, so that a stop is heard while a long file is read.
  EXPECT_GT(reported.size(), 3000u);
}

TEST_F(TxtParse, VerboseLogOnlyForSmallFiles) {
  {
    cLogCapture log;
    ASSERT_EQ(convert("Раз. Два.\n", eUtf8), eTxtParseDone);
    // The text is 9 characters but 15 bytes in UTF-8, six letters of two bytes and three
    // characters of one, and the line feed is in neither count. The second sentence, "Два.", has 3
    // * 2 + 1 = 7 bytes.
    EXPECT_TRUE(log.contains("TXT_Parser::parse: line=1 read chars=9 bytes_progress=15 error_flag=0"));
    EXPECT_TRUE(log.contains("TXT_Parser::parse: line=1 tokenize begin utf8_bytes=15"));
    EXPECT_TRUE(log.contains("TXT_Parser::parse: add begin id=2 bytes=7"));
    EXPECT_TRUE(log.contains("TXT_Parser::parse: metadata begin sentences=2"));
    EXPECT_TRUE(log.contains("TXT_Parser::parse: paginate end"));
  }
  cLogCapture log;
  // At 8193 bytes a file already counts as large, and the parser must log nothing at all.
  ASSERT_EQ(convert(std::string(8193, 'a'), eWin1251), eTxtParseDone);
  EXPECT_EQ(log.count("TXT_Parser::parse:"), 0u);
}

// Stops when `stopWhen` says so for a reported percent (-1 for a mere stop check).
struct Stopper {
  std::function<bool(int percent)> stopWhen;
  std::vector<int> percents;
  static int callback(int percent, void* context) {
    auto* self = static_cast<Stopper*>(context);
    self->percents.push_back(percent);
    return self->stopWhen(percent) ? 1 : 0;
  }
};

TEST_F(TxtParse, StopRequestsLeaveNothingCommitted) {
  struct Case {
    const char* name;
    std::function<bool(int)> stopWhen;
    bool dbCreated;
  };
  std::string text;
  for (int i = 0; i < 200; ++i) text += "Предложение " + std::to_string(i) + ". Ещё одно.\r\n";
  // A stop at the first call comes before the database file exists; from the second call on the
  // file and its tables are there and only the rows must be missing. The counting lambda keeps its
  // count by value and Stopper gets a copy, so the count starts at 0.
  const Case cases[] = {
      {"before opening", [](int) { return true; }, false},
      {"after the first line", [calls = 0](int) mutable { return ++calls == 2; }, true},
      {"in the tokenizer", [](int percent) { return percent < 0; }, true},
      {"while paginating", [](int percent) { return percent >= 90; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A file left by the case before would make dbExists() true even where this run creates none.
    m_root.remove(kDbPath);
    Stopper stopper{c.stopWhen, {}};
    EXPECT_EQ(convert(iconvRecode("UTF-8", "CP1251", text), eWin1251, Stopper::callback, &stopper),
              eTxtParseStopped);
    ASSERT_EQ(dbExists(), c.dbCreated);
    // rows() opens the database without the flag to create it, so there must be a file to look at.
    if (!c.dbCreated) continue;
    EXPECT_THAT(sentenceRows(), IsEmpty());
    EXPECT_THAT(rows("SELECT name FROM metadata"), IsEmpty());
  }
}

TEST_F(TxtParse, FailuresReturnTwoWithNothingCommitted) {
  const std::wstring source = writeSource("Раз.\nДва.\n");
  {
    // A missing source has to be noticed before the database is created, so that no file is left
    // behind.
    TXT_Parser parser(nullptr, nullptr);
    EXPECT_EQ(parser.parse("/External Card/none.txt", cu_cp1251_to_unicode("/External Card/none.txt"), kDbPath, eUtf8),
              eTxtParseFailed);
    EXPECT_FALSE(dbExists());
  }
  {
    // Here the source is good; the failure comes from the database path, whose folder does not
    // exist.
    TXT_Parser parser(nullptr, nullptr);
    EXPECT_EQ(parser.parse(kSourcePath, source, "/Internal Card/NOFOLDER/x/y.db", eUtf8), eTxtParseFailed);
  }
}

// Fails the first read after `goodReads` reads.
class cFailingTxtParser : public TXT_Parser {
public:
  explicit cFailingTxtParser(int goodReads) : TXT_Parser(nullptr, nullptr), m_goodReads(goodReads) {}

protected:
  bool readBlock(void* buffer, uint32_t count, uint32_t& bytesRead) override {
    // The count keeps falling after it reaches zero, so once one read has failed the later ones
    // fail too.
    if (m_goodReads-- > 0) return TXT_Parser::readBlock(buffer, count, bytesRead);
    bytesRead = 0;
    return false;
  }

private:
  int m_goodReads;
};

TEST_F(TxtParse, ReadErrorInTheMiddleRollsBack) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "Line " + std::to_string(i) + ".\n";
  const std::wstring source = writeSource(text);
  // The text is 20,890 bytes, too long for the one read that succeeds here, so the error strikes
  // after the parser has had text to work on.
  cFailingTxtParser parser(1);
  EXPECT_EQ(parser.parse(kSourcePath, source, kDbPath, eWin1251), eTxtParseFailed);
  EXPECT_THAT(sentenceRows(), IsEmpty());
}

// The database refuses a row as a full card would. Another connection sets the trap at the
// report of the first line: the database exists then and nothing is stored yet.
TEST_F(TxtParse, StoreFailuresRollBack) {
  struct Case {
    const char* name;
    const char* trap;
  };
  // RAISE(ABORT) undoes only the statement that fired it, so rows stored earlier stay until the
  // parser rolls its transaction back; the first trap fires with sentence 1 already inserted. Both
  // triggers are named full, and creating that name twice in one database fails, so the second
  // case also needs the parser to start without the old trigger.
  const Case cases[] = {
      {"second sentence",
       "CREATE TRIGGER full BEFORE INSERT ON sentences WHEN NEW.id = 2 "
       "BEGIN SELECT RAISE(ABORT, 'disk full'); END;"},
      {"metadata", "CREATE TRIGGER full BEFORE INSERT ON metadata BEGIN SELECT RAISE(ABORT, 'disk full'); END;"},
  };
  struct Hook {
    std::function<void(int call)> onReport;
    int calls = 0;
    static int callback(int percent, void* context) {
      auto* self = static_cast<Hook*>(context);
      // Stop checks come as negative values and are not counted, as they would shift the call at
      // which the trap is set.
      if (percent >= 0) self->onReport(++self->calls);
      return 0;
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Hook hook{[&](int call) {
      // At call 1 there is no file yet for runOnDb() to open. Once the parser has begun to write,
      // its lock would keep this second connection from creating the trigger.
      if (call == 2) runOnDb(c.trap);
    }};
    EXPECT_EQ(convert("Раз. Два. Три.\n", eUtf8, Hook::callback, &hook), eTxtParseFailed);
    EXPECT_THAT(sentenceRows(), IsEmpty());
    EXPECT_THAT(rows("SELECT name FROM metadata"), IsEmpty());
  }
}

}  // namespace
