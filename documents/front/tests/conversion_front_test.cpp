// The conversion front: running the converter of a document's format and mapping its outcome,
// the reuse check of a database built earlier, and the stamp of a finished one.
#include "app/text/cp1251_convert.h"
#include "app/win32any/win_handles.h"
#include "documents/front/GetDocConverter.h"
#include "documents/navigator/cDocDbNavigator.h"
#include "documents/sentencedb/tests/sentence_db_fixture.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

// Written in UTF-8: m_root takes it as it stands, while convert() is given its Windows-1251 form.
constexpr const char* kSource = "/External Card/Книги/рассказ.txt";

// Adds to the database fixture what the reuse and stamp tests need: a small database with a chosen
// stamp, and a reader for the stamp found in it.
class ConversionFront : public cSentenceDbFixture {
protected:
  // A finished database with two sentences and, when given, a stamp; returns its size.
  uint32_t makeDatabase(const char* stamp, const char* devicePath = kDbPath) {
    {
      // The inner scope ends this object's life before the stamp is inserted and the file is
      // measured.
      cSentenceDb db;
      EXPECT_TRUE(db.create(devicePath));
      EXPECT_TRUE(db.addSentence(1, "Первое. ", true, 0, 0));
      EXPECT_TRUE(db.addSentence(2, "Второе.", false, 0, 0));
    }
    // The row name is spelled 'coverter_version' here and in stamp(); both must agree with the
    // name cSentenceDb uses, or the stamp is not found.
    if (stamp != nullptr)
      run(std::string("INSERT INTO metadata (name, value) VALUES ('coverter_version', '") + stamp +
              "')",
          devicePath);
    // Measured after the stamp went in, because the reuse check compares the exact file size.
    return static_cast<uint32_t>(m_root.readFile(devicePath).size());
  }

  std::string stamp() {
    const auto values = rows("SELECT value FROM metadata WHERE name='coverter_version'");
    // A database without the row gives a readable text, so a failed comparison shows that the
    // stamp was absent.
    return values.empty() ? "<none>" : values.front();
  }
};

// The build in the stamp must lie between the converter's version and the running firmware, both
// included: 2085 passes on firmware 2085, while 2084 is too low and 5000 too high for firmware
// 4901. The converter name must match as well.
TEST_F(ConversionFront, ReuseFollowsTheStamp) {
  const struct {
    const char* stamp;
    uint32_t firmwareBuild;
    const char* converter;
    int expected;
  } cases[] = {
      {"TXTCONV-4901", 4901, "TXTCONV", 1},
      {"TXTCONV-2085", 2085, "TXTCONV", 1},
      {"TXTCONV-2084", 4901, "TXTCONV", 0},  // older than the converter
      {"TXTCONV-5000", 4901, "TXTCONV", 0},  // newer than the running firmware
      {"RTFCONV-4901", 4901, "TXTCONV", 0},
      {"-0", 0, "TXTCONV", 0},  // the speech subsystem's stamp
      {"TXTCONV-", 4901, "TXTCONV", 0},
      {"TXTCONV4901", 4901, "TXTCONV", 0},
      {nullptr, 4901, "TXTCONV", 0},
  };
  for (const auto& c : cases) {
    // The true size is passed for each row, so an expected 0 comes from the stamp and not from the
    // size comparison that precedes it.
    const uint32_t size = makeDatabase(c.stamp);
    cDocDbNavigator nav(c.firmwareBuild);
    EXPECT_EQ(nav.isConvertedDbCurrent(kDbPath, size, c.converter, 2085), c.expected)
        << (c.stamp ? c.stamp : "no stamp") << " on build " << c.firmwareBuild;
  }
}

// The answers fall into three groups: 1 for reuse, 0 for a rebuild, and -1 when the file is there
// but cannot be examined. An absent file or folder counts as a reason to rebuild.
TEST_F(ConversionFront, ReuseNeedsTheRecordedSizeOfAnExistingDatabase) {
  const uint32_t size = makeDatabase("TXTCONV-4901");
  // Its expected size below is 0 too, so the sizes agree and only the separate refusal of empty
  // files can answer 0.
  m_root.writeFile("/Internal Card/RUNTIME/CONVERTED/empty.db", "");
  // These are 11 bytes, the size expected below, so the check gets past the size and must refuse
  // the content.
  m_root.writeFile("/Internal Card/RUNTIME/CONVERTED/text.db", "no database");
  m_root.makeDir("/Internal Card/RUNTIME/CONVERTED/folder.db");
  const struct {
    std::string path;
    uint32_t expectedSize;
    int expected;
  } cases[] = {
      {kDbPath, size, 1},
      {kDbPath, size - 1, 0},
      {kDbPath, size + 1, 0},
      {kDbPath, 0, 0},
      {"/Internal Card/RUNTIME/CONVERTED/empty.db", 0, 0},
      {"/Internal Card/RUNTIME/CONVERTED/text.db", 11, 0},
      {"/Internal Card/RUNTIME/CONVERTED/missing.db", size, 0},
      {"/Internal Card/RUNTIME/MISSING/missing.db", size, 0},
      {"/Internal Card/RUNTIME/CONVERTED/folder.db", size, -1},  // cannot be examined
  };
  cDocDbNavigator nav(4901);
  for (const auto& c : cases)
    EXPECT_EQ(nav.isConvertedDbCurrent(c.path, c.expectedSize, "TXTCONV", 2085), c.expected)
        << c.path << " " << c.expectedSize;

  // Share mode 0 refuses other openers while this handle lives. The check's own open then fails
  // with an error other than the two "not found" codes, which unopenedResult() turns into -1.
  const HANDLE holder = win_create_file_a(kDbPath, GENERIC_READ, 0, OPEN_EXISTING);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_EQ(nav.isConvertedDbCurrent(kDbPath, size, "TXTCONV", 2085), -1)
      << "a file held by another opener is an error, not a reason to rebuild";
  win_close_file(holder);
  EXPECT_EQ(m_root.readFile(kDbPath).size(), size) << "the check leaves the file as it was";
}

TEST_F(ConversionFront, AStampedDatabaseIsReusedNextTime) {
  {
    cSentenceDb db;
    ASSERT_TRUE(db.create(kDbPath));
    ASSERT_TRUE(db.addSentence(1, "Только что.", true, 0, 0));
  }
  // Without the drop, the test for "pages" below could pass on a table that was there before the
  // stamping.
  run("DROP TABLE IF EXISTS pages");
  cDocDbNavigator nav(4901);
  ASSERT_TRUE(nav.writeConverterVersion(kDbPath, "TXTCONV"));
  EXPECT_EQ(stamp(), "TXTCONV-4901");
  EXPECT_TRUE(hasTable("pages")) << "a stamped database always has its pages";
  // Taken after the stamping, since that write may change the size; a size recorded earlier could
  // make the check answer 0.
  const auto size = static_cast<uint32_t>(m_root.readFile(kDbPath).size());
  EXPECT_EQ(nav.isConvertedDbCurrent(kDbPath, size, "TXTCONV", 2085), 1);
}

TEST_F(ConversionFront, StampsOfTheSpeechSubsystemAndFailures) {
  makeDatabase(nullptr);
  // Firmware build 0 and a null converter name together produce the stamp "-0".
  cDocDbNavigator speech(0);
  ASSERT_TRUE(speech.writeConverterVersion(kDbPath, nullptr));
  EXPECT_EQ(stamp(), "-0");
  const auto size = static_cast<uint32_t>(m_root.readFile(kDbPath).size());
  // The size is right, so the refusal comes from the stamp.
  EXPECT_EQ(speech.isConvertedDbCurrent(kDbPath, size, "TXTCONV", 2085), 0);

  EXPECT_FALSE(speech.writeConverterVersion("/Internal Card/RUNTIME/CONVERTED/missing.db",
                                            "TXTCONV"));
  // A failed stamping must not leave a new file behind at the path.
  EXPECT_FALSE(m_root.exists("/Internal Card/RUNTIME/CONVERTED/missing.db"));
}

// A code of 0 makes convert() choose by the file name; another code is used as given, so "a.txt"
// with 12, one past eDocFormatPdf, is still unknown. Each row must answer 6,
// eConvertUnknownFormat, which runConverter() returns without using the database path.
TEST_F(ConversionFront, FormatsWithoutAConverterLeaveTheDatabaseAlone) {
  m_root.writeFile(kDbPath, "earlier bytes");
  const struct {
    std::string source;
    int formatCode;
  } cases[] = {
      {"/External Card/notes.abc", 0},
      {"/External Card/README", 0},
      {"ncc.html", 0},  // a DAISY book's entry file by its whole name
      {"/External Card/a.txt", 12},
      {"/External Card/a.txt", 99},
      {"/External Card/a.txt", -1},
  };
  cDocDbNavigator nav(4901);
  for (const auto& c : cases) {
    EXPECT_EQ(nav.convert(c.source, kDbPath, eWin1251, nullptr, nullptr, c.formatCode), 6)
        << c.source << " " << c.formatCode;
    // The second path holds no file, which shows that a refused conversion does not create one,
    // just as the first shows that it does not alter one.
    EXPECT_EQ(nav.convert(c.source, kOtherDbPath, eWin1251, nullptr, nullptr, c.formatCode), 6);
  }
  EXPECT_EQ(m_root.readFile(kDbPath), "earlier bytes");
  EXPECT_FALSE(m_root.exists(kOtherDbPath));
}

// A progress callback that counts its calls and asks to stop, or raises, at a chosen
// percentage.
struct ProgressScript {
  // -2 lies outside the percentages a callback gets (-1 to 100), so a script left at its defaults
  // neither stops nor raises.
  int stopAt = -2;
  int raiseAt = -2;
  bool raiseForeign = false;
  int calls = 0;
  // Starts at -1, the value of a mere question whether to stop, so only real progress raises it.
  int highest = -1;

  static int callback(int percent, void* context) {
    auto* self = static_cast<ProgressScript*>(context);
    ++self->calls;
    self->highest = std::max(self->highest, percent);
    // Raising is tested before stopping and wins if both are set to the same percentage.
    if (percent == self->raiseAt) {
      if (self->raiseForeign)
        throw 42;
      throw std::runtime_error("диск извлечён");
    }
    return percent == self->stopAt ? 1 : 0;
  }
};

TEST_F(ConversionFront, ThePlainTextConverterAnswersThroughTheFront) {
  m_root.writeFile(kSource,
                   utf8_to_cp1251_str("Первая строка. Вторая фраза.\r\n\r\nНовый абзац.\r\n"));
  const std::string source = utf8_to_cp1251_str(kSource);
  cDocDbNavigator nav(4901);

  ProgressScript quiet;
  EXPECT_EQ(nav.convert(source, kDbPath, eWin1251, ProgressScript::callback, &quiet, 0), 0);
  // Guards the next check: the callback must really have been reached through the front's wrapper.
  EXPECT_GT(quiet.calls, 0);
  // A hundred is no promise the front can keep before it returns.
  EXPECT_EQ(quiet.highest, 99);
  EXPECT_FALSE(rows("SELECT text FROM sentences").empty());

  // Here the format code 1 is given outright, where the run above let the name decide. The stop at
  // 0 percent must come back as 1, eConvertCancelled.
  ProgressScript stopping{.stopAt = 0};
  EXPECT_EQ(nav.convert(source, kDbPath, eWin1251, ProgressScript::callback, &stopping, 1), 1);

  // A source that does not exist answers 2, eConvertFailed, and not the 3 of a converter error.
  EXPECT_EQ(nav.convert(utf8_to_cp1251_str("/External Card/нет.txt"), kDbPath, eWin1251, nullptr,
                        nullptr, 0),
            2);

  // convert() has separate catch clauses for the two kinds: the runtime_error is a std::exception,
  // the thrown int is not. Both must end in 3, the value its result holds before the converter
  // runs.
  const ProgressScript raising[] = {{.raiseAt = 0}, {.raiseAt = 0, .raiseForeign = true}};
  // Copied because the array is const while the callback writes its counters into the script.
  for (ProgressScript script : raising) {
    cCoutCapture out;
    EXPECT_EQ(nav.convert(source, kDbPath, eWin1251, ProgressScript::callback, &script, 0), 3)
        << "raised " << (script.raiseForeign ? "a foreign exception" : "a standard exception");
    // Finding the text at position 0 checks the start only, as a standard exception's message
    // follows it.
    EXPECT_EQ(out.text().rfind("Exception Occured", 0), 0u) << out.text();
  }
}

}  // namespace
