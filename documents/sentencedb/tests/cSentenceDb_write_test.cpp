// Writing sentence databases: sentence rows with their running offsets, runs of measured
// sentences with a stop check, the metadata rows and the converter stamp.
#include "documents/sentencedb/tests/sentence_db_fixture.h"

#include <gmock/gmock.h>

#include <list>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Writes sentences, metadata and stamps through cSentenceDb, then reads the file back through the
// fixture's own connection and compares whole rows. The writer is closed first, by close() or by
// the end of its scope. Single sentences carry an id chosen by the caller, whereas a run takes its
// ids from a counter that it moves forward; both add to the same running offset. Calls on a
// database that was never opened are expected to report failure.
class SentenceDbWriting : public cSentenceDbFixture {
protected:
  // The columns are joined in SQL because rows() returns column 0 alone. A NULL in one of them
  // would make the whole joined value NULL, which shows up as an empty string.
  std::vector<std::string> sentenceRows() {
    return rows("SELECT id || '|' || text || '|' || p || '|' || section || '|' || section_depth "
                "|| '|' || offset FROM sentences ORDER BY id");
  }
};

// Each offset is the sum of the lengths before it: 7 for the first sentence, then 1 + 2 + 1 = 4
// makes 11, the replaced byte makes 12, and the empty sentence adds nothing, so rows 4 and 5 share
// offset 12.
TEST_F(SentenceDbWriting, SentencesGetTheRunningOffsetInUtf16Units) {
  {
    cSentenceDb db;
    ASSERT_TRUE(db.create(kDbPath));
    EXPECT_TRUE(db.addSentence(1, "Привет.", true, 0, 0));
    EXPECT_TRUE(db.addSentence(2, "A\xF0\x9F\x98\x80z", false, 3, 2));  // an emoji: two units
    EXPECT_TRUE(db.addSentence(3, "\x80", true, 0, 0));                // a stray continuation byte
    EXPECT_TRUE(db.addSentence(4, "", false, 0, 0));
    EXPECT_TRUE(db.addSentence(5, "O'Neil; DROP TABLE sentences;--", false, 0, 0));
  }
  EXPECT_THAT(sentenceRows(), ElementsAre("1|Привет.|1|0|0|0", "2|A\xF0\x9F\x98\x80z|0|3|2|7",
                                          "3|\xEF\xBF\xBD|1|0|0|11", "4||0|0|0|12",
                                          "5|O'Neil; DROP TABLE sentences;--|0|0|0|12"));
}

// The refused sentence has six units. Row 2 still starts at 4, the length of "Раз.", so the offset
// may move on only after a successful insert.
TEST_F(SentenceDbWriting, FailedInsertIsReportedAndKeepsTheOffset) {
  cSentenceDb db;
  ASSERT_TRUE(db.create(kDbPath));
  ASSERT_TRUE(db.addSentence(1, "Раз.", true, 0, 0));
  {
    // The capture ends with this block, so later output reaches the console again.
    cCoutCapture console;
    EXPECT_FALSE(db.addSentence(1, "Дубль.", false, 0, 0));
    EXPECT_THAT(console.text(), StartsWith("Exception Occured: file: KompexSQLiteStatement\n"));
    EXPECT_THAT(console.text(), HasSubstr("UNIQUE constraint failed"));
  }
  ASSERT_TRUE(db.addSentence(2, "Два.", false, 0, 0));
  db.close();
  EXPECT_THAT(sentenceRows(), ElementsAre("1|Раз.|1|0|0|0", "2|Два.|0|0|0|4"));

  cSentenceDb closed;
  EXPECT_FALSE(closed.addSentence(1, "Нет файла.", true, 0, 0));
}

// Both containers the converters hand in go through the same steps.
template <typename Container>
class SentenceDbRuns : public cSentenceDbFixture {};

using RunContainers = ::testing::Types<std::vector<SentenceText>, std::list<SentenceText>>;
// Each test below runs once per container. Fixture members need "this->" there because the base
// class depends on the template parameter.
TYPED_TEST_SUITE(SentenceDbRuns, RunContainers);

// The context handed to the stop check. The count is raised before it is compared, so the first
// call is number 1 and the default stopAt of 0 never stops a run.
struct StopAfter {
  int calls = 0;
  int stopAt = 0;
  static int check(void* context, int value) {
    auto* self = static_cast<StopAfter*>(context);
    EXPECT_EQ(value, -1);
    return ++self->calls == self->stopAt ? 1 : 0;
  }
};

// "До." puts the run at offset 3, and the lengths 7, 10 and 7 lead to 10, 20 and 27. The first
// sentence of each run gets the paragraph mark; the empty run succeeds without using an id or
// moving the offset.
TYPED_TEST(SentenceDbRuns, RowsTakeIdsOffsetsAndTheParagraphMark) {
  const TypeParam run = {{"Первое.", 7}, {"Второе \xF0\x9F\x98\x80.", 10}, {"Третье.", 7}};
  {
    cSentenceDb db;
    ASSERT_TRUE(db.create(this->kDbPath));
    ASSERT_TRUE(db.addSentence(4, "До.", true, 0, 0));
    int32_t nextId = 5;
    StopAfter never;
    EXPECT_EQ(db.addSentences(run, nextId, &StopAfter::check, &never), 1);
    EXPECT_EQ(nextId, 8);
    // The check is asked once per sentence, the last one included.
    EXPECT_EQ(never.calls, 3);
    EXPECT_EQ(db.addSentences(TypeParam{}, nextId, nullptr, nullptr), 1);
    EXPECT_EQ(db.addSentences(TypeParam{{"После.", 6}}, nextId, nullptr, nullptr), 1);
    EXPECT_EQ(nextId, 9);
  }
  EXPECT_THAT(this->rows("SELECT id || '|' || p || '|' || offset FROM sentences ORDER BY id"),
              ElementsAre("4|1|0", "5|1|3", "6|0|10", "7|0|20", "8|1|27"));
}

// The check says stop on its second call, when sentence 2 is already stored, so the answer is 0
// and nextId is 3. The database stays usable: the next sentence starts at 5 + 4 = 9.
TYPED_TEST(SentenceDbRuns, StopKeepsTheRowsWrittenSoFar) {
  const TypeParam run = {{"Один.", 5}, {"Два.", 4}, {"Три.", 4}};
  cSentenceDb db;
  ASSERT_TRUE(db.create(this->kDbPath));
  int32_t nextId = 1;
  StopAfter stop{0, 2};
  EXPECT_EQ(db.addSentences(run, nextId, &StopAfter::check, &stop), 0);
  EXPECT_EQ(nextId, 3);
  ASSERT_TRUE(db.addSentence(nextId, "Дальше.", false, 0, 0));
  db.close();
  EXPECT_THAT(this->rows("SELECT id || '|' || offset FROM sentences ORDER BY id"),
              ElementsAre("1|0", "2|5", "3|9"));
}

// Id 2 is taken, so the run stores its first sentence and fails on the second. nextId is left at
// 2, the id that could not be written, and the row stored before the failure is not taken back
// from the count.
TYPED_TEST(SentenceDbRuns, DatabaseFailureAnswersMinusOne) {
  const TypeParam run = {{"Новое.", 6}, {"Занято.", 7}};
  cSentenceDb db;
  ASSERT_TRUE(db.create(this->kDbPath));
  ASSERT_TRUE(db.addSentence(2, "Было.", true, 0, 0));
  int32_t nextId = 1;
  cCoutCapture console;
  EXPECT_EQ(db.addSentences(run, nextId, nullptr, nullptr), -1);
  EXPECT_THAT(console.text(), StartsWith("Exception Occured: "));
  EXPECT_EQ(nextId, 2);

  cSentenceDb closed;
  EXPECT_EQ(closed.addSentences(run, nextId, nullptr, nullptr), -1);
}

// The code is stored as decimal text beside its name. Codes without a known name, here -1, 10 and
// 129, are still written, with an empty name, and the call succeeds.
TEST_F(SentenceDbWriting, MetadataNamesTheEncodingsItKnows) {
  const struct {
    int32_t encoding;
    const char* text;
    const char* name;
  } cases[] = {
      {-1, "-1", ""},       {0, "0", "eRusInknown"},         {1, "1", "eWin1251"},
      {6, "6", "eUtf8"},    {9, "9", "eDefinedInDocument"}, {10, "10", ""},
      {129, "129", ""},
  };
  for (const auto& c : cases) {
    {
      cSentenceDb db;
      ASSERT_TRUE(db.create(kDbPath));
      EXPECT_TRUE(db.writeMetadata({c.encoding, "/Internal Card/Книги/it's.txt"}));
      // Writing again replaces the rows.
      EXPECT_TRUE(db.writeMetadata({c.encoding, "/Internal Card/Книги/it's.txt"}));
    }
    EXPECT_THAT(rows("SELECT name || '=' || value FROM metadata ORDER BY name"),
                ElementsAre(std::string("encoding=") + c.text, std::string("encoding name=") + c.name,
                            "src_path=/Internal Card/Книги/it's.txt"))
        << c.encoding;
  }
  cSentenceDb closed;
  EXPECT_FALSE(closed.writeMetadata({1, "x"}));
}

// A null name is written as an empty one, and the largest 32-bit build must come out unsigned. The
// earlier "OLDCONV-1" stamp has to be replaced, since exactly one row is expected.
TEST_F(SentenceDbWriting, ConverterStampIsNameMinusBuild) {
  const struct {
    const char* name;
    uint32_t build;
    const char* stamp;
  } cases[] = {
      {"TXTCONV", 2085, "TXTCONV-2085"},
      {nullptr, 0, "-0"},
      {"it's", 4294967295u, "it's-4294967295"},
  };
  for (const auto& c : cases) {
    {
      cSentenceDb db;
      ASSERT_TRUE(db.create(kDbPath));
      EXPECT_TRUE(db.writeConverterVersion("OLDCONV", 1));
      EXPECT_TRUE(db.writeConverterVersion(c.name, c.build));
    }
    // The key is spelled "coverter_version" in the stored rows. The stamp test below inserts under
    // the same spelling, so writer, reader and tests have to change together.
    EXPECT_THAT(rows("SELECT name || '=' || value FROM metadata"),
                ElementsAre(std::string("coverter_version=") + c.stamp));
  }
  cSentenceDb closed;
  EXPECT_FALSE(closed.writeConverterVersion("TXTCONV", 2085));
}

// The stamped build must lie between the minimum, 2085 here, and the firmware's build, both
// included. The names need not be equal: stamp "TXT" passes for "TXTCONV", but not the reverse.
// After the "-" just digits are accepted, and a number too large for 32 bits is refused even with
// the highest firmware build.
TEST_F(SentenceDbWriting, StampIsCurrentOnlyForItsConverterAndBuildRange) {
  const struct {
    const char* stamp;  // null: no stamp row
    const char* name;
    uint32_t firmwareBuild;
    bool current;
  } cases[] = {
      {"TXTCONV-2085", "TXTCONV", 2085, true},
      {"TXTCONV-2085", "TXTCONV", 3000, true},
      {"TXTCONV-3000", "TXTCONV", 3000, true},
      {"TXTCONV-2085", "TXTCONV", 2084, false},
      {"TXTCONV-2084", "TXTCONV", 3000, false},
      {"TXTCONV-3001", "TXTCONV", 3000, false},
      {"-0", "TXTCONV", 3000, false},
      {"-0", "", 0, false},
      {"-2085", "RTFCONV", 2085, true},  // an empty name before the "-" matches every name
      {"TXT-2085", "TXTCONV", 2085, true},
      {"TXTCONV-2085", "TXT", 2085, false},
      {"RTFCONV-2085", "TXTCONV", 2085, false},
      {"TXTCONV2085", "TXTCONV", 2085, false},
      {"TXTCONV-", "TXTCONV", 2085, false},
      {"TXTCONV-2085x", "TXTCONV", 2085, false},
      {"TXTCONV- 2085", "TXTCONV", 2085, false},
      {"TXTCONV-99999999999", "TXTCONV", 4294967295u, false},
      {nullptr, "TXTCONV", 2085, false},
  };
  for (const auto& c : cases) {
    {
      cSentenceDb db;
      ASSERT_TRUE(db.create(kDbPath));
    }
    // The row is inserted directly because writeConverterVersion could not produce the malformed
    // stamps.
    if (c.stamp)
      run(std::string("INSERT INTO metadata VALUES ('coverter_version', '") + c.stamp + "')");
    cSentenceDb db;
    ASSERT_TRUE(db.open(kDbPath));
    EXPECT_EQ(db.isConverterVersionCurrent(c.name, c.firmwareBuild, 2085), c.current)
        << (c.stamp ? c.stamp : "<none>") << " for " << c.name << " on " << c.firmwareBuild;
  }
  cSentenceDb closed;
  EXPECT_FALSE(closed.isConverterVersionCurrent("TXTCONV", 2085, 2085));
}

// The script lays down a file without a metadata table. The file opens, but no stamp can be read
// from it, and the answer is the same as for a stale stamp.
TEST_F(SentenceDbWriting, StampQueryFailureIsNotCurrent) {
  run("CREATE TABLE sentences (id INT);");
  cSentenceDb db;
  ASSERT_TRUE(db.open(kDbPath));
  EXPECT_FALSE(db.isConverterVersionCurrent("TXTCONV", 2085, 2085));
}

}  // namespace
