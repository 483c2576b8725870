// Identifying, converting and reading documents: which files are documents, the identity of
// their content, when a conversion is made, reused or made again, the keys that interrupt it,
// and where reading leaves the position.
#include "books/docdb/tests/docdb_reader_fixture.h"

#include "app/keyboard/kbd_codes.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/win32any/plain_files.h"
#include "documents/convrows/conv_space.h"
#include "documents/front/tests/small_card.h"
#include "sound/docread/cSynthFileDb.h"
#include "sound/player/PlayResult.h"
#include "storage/kvradb/cDbStorage.h"
#include "testsupport/cTranscriptReader.h"

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

using namespace docdb_test;
using spoken_test::Ids;

namespace {

// Three sentences in two paragraphs. The first has 19 characters and a space after it, so the
// offset 20 used below is where the second begins.
const std::string kShortText = "Первое предложение. Второе предложение здесь.\r\n\r\nТретье.";

class cDocPlayTest : public cDocReaderTest {
protected:
  cDocPlayTest() { known({"ENC_WAIT", "SUCCESSFULLY", "CANCELLED_1", "ERROR", "NO_TEXT_FILES", "LOW_SPACE", "LOW_CARD_SPACE"}); }

  // The converted databases on the internal card.
  int convertedCount() const
  {
    // Only .db files count, so others in the folder, such as the filler of the full card, do not
    // matter. The iterator throws when the folder is missing, so it has to exist even before the
    // first conversion.
    int count = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(m_root.hostPath("/Internal Card/RUNTIME/CONVERTED")))
      count += entry.path().extension() == ".db" ? 1 : 0;
    return count;
  }

  std::string hostDb(const std::string& identity) const
  {
    // The reader works with device paths; the tests need the host file behind them in order to
    // measure or damage it.
    return m_root.hostPath(cBookDocDb::convertedDbPath(identity));
  }

  // What was said of the conversion, without the progress sound's percentages: on the quick
  // clock a busy host can make the last one of an earlier conversion sound after its end.
  Ids conversionSaid()
  {
    // The order of the messages is kept. Each call takes only what was said since the last one, so
    // two conversions in a row can be checked separately.
    Ids out;
    for (const std::string& id : spoken())
      if (id == "ENC_WAIT" || id == "SUCCESSFULLY" || id == "CANCELLED_1" || id == "CONVERSION_ERROR" ||
          id == "LOW_SPACE" || id == "LOW_CARD_SPACE")
        out.push_back(id);
    return out;
  }

  Ids sentencesHeard()
  {
    // rfind with position 0 tests for the prefix alone, which separates the sentences read aloud
    // from announcements, signals and pauses.
    Ids out;
    for (const std::string& item : heard())
      if (item.rfind("text:", 0) == 0) out.push_back(item);
    return out;
  }

  static std::string fullPath(const std::string& relative) { return std::string(kDisk) + "/" + relative; }
};

TEST_F(cDocPlayTest, DocumentsAreKnownByNameAndExtension)
{
  // Case does not matter and the last extension decides, so a.txt.mp3 is no document. A name that
  // is only an extension is refused, and so is ncc.html in either case, although ncc.htm is
  // accepted.
  const struct {
    const char* name;
    bool document;
  } cases[] = {
      {"book.txt", true},  {"BOOK.TXT", true},  {"a.rtf", true},       {"a.doc", true},   {"a.fb2", true},
      {"a.htm", true},     {"a.html", true},    {"a.xml", true},       {"a.epub", true},  {"a.docx", true},
      {"a.odt", true},     {"a.pdf", true},     {"ncc.htm", true},     {"NCC.HTML", false}, {"ncc.html", false},
      {"x.tx", false},     {".txt", false},     {"a.txt.mp3", false},  {"notes", false},  {"song.mp3", false},
  };
  cBookDocDb reader;
  for (const auto& c : cases) EXPECT_EQ(reader.acceptsFile(c.name, ""), c.document) << c.name;
}

TEST_F(cDocPlayTest, TheIdentityFollowsTheHeadAndTheSizeOfTheContent)
{
  // 70,000 bytes are more than the 65,536 of the head. The three long files therefore share their
  // whole head, and only the size can tell longer.txt from the other two.
  const std::string head(70000, 'a');
  m_root.writeFile("/USB Disk/one.txt", head + "tail");
  m_root.writeFile("/USB Disk/copy.txt", head + "tail");
  m_root.writeFile("/USB Disk/longer.txt", head + "tail, longer");
  // Three bytes, far less than a full head: a short file must still get an identity.
  m_root.writeFile("/USB Disk/small.txt", "abc");

  std::string one, copy, longer, small;
  ASSERT_TRUE(cBookDocDb::documentIdentity(fullPath("one.txt"), one));
  ASSERT_TRUE(cBookDocDb::documentIdentity(fullPath("copy.txt"), copy));
  ASSERT_TRUE(cBookDocDb::documentIdentity(fullPath("longer.txt"), longer));
  ASSERT_TRUE(cBookDocDb::documentIdentity(fullPath("small.txt"), small));
  EXPECT_EQ(one, copy);
  EXPECT_NE(one, longer) << "an edit beyond the first 64 KiB must show";
  // The identity becomes a file name, so its form matters: 32 characters, digits and capital A to
  // F only.
  EXPECT_EQ(one.size(), 32u);
  EXPECT_EQ(one.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_NE(small, one);

  std::string missing = "unchanged";
  // A file that cannot be read gives false, so the caller has to check the result before using the
  // identity.
  EXPECT_FALSE(cBookDocDb::documentIdentity(fullPath("absent.txt"), missing));
  EXPECT_EQ(cBookDocDb::convertedDbPath("ABC"), "/Internal Card/RUNTIME/CONVERTED/ABC.db");
}

TEST_F(cDocPlayTest, TheStoredLevelIsBroughtIntoRange)
{
  // With nothing stored the level is 2. Stored numbers are held between 1 and 11, so 0 and -4 give
  // 1, and 12 and 40 give 11.
  const struct {
    const char* stored;
    int level;
  } cases[] = {{nullptr, 2}, {"0", 1}, {"-4", 1}, {"1", 1}, {"7", 7}, {"11", 11}, {"12", 11}, {"40", 11}};
  for (const auto& c : cases) {
    cSettingsRuntime& settings = *cSettingsRuntime::getInstance(true);
    if (c.stored)
      settings.setInt("doc_pass_by", std::stoi(c.stored), false);
    else
      settings.setValue("doc_pass_by", "");
    // A new reader for each case, so that the level can come only from loadPassBy().
    cBookDocDb reader;
    reader.loadPassBy();
    EXPECT_EQ(reader.passBy(), c.level) << (c.stored ? c.stored : "none");
  }
}

TEST_F(cDocPlayTest, ADocumentIsConvertedOnceAndItsParametersStored)
{
  const struct {
    const char* encoding;
    int code;
  } cases[] = {{"CP1251", 1}, {"UTF-8", 6}, {"CP866", 5}, {"UTF-16LE", 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoding);
    // The stack and the folder are emptied, so the reader opens this case's file and does not
    // return to the one before.
    cStackMp3Doc::instance().clear();
    std::filesystem::remove_all(m_root.hostPath("/USB Disk/docs"));
    // The three bytes are the byte order mark in UTF-8. Only the UTF-16 case starts with one; the
    // others have to be recognised from the text alone.
    writeDocument("docs/text.txt", c.code == 8 ? "\xEF\xBB\xBF" + kShortText : kShortText, c.encoding);
    cBookDocDb reader;
    open(reader);
    ASSERT_EQ(reader.prepareDocument(false), 1);
    EXPECT_EQ(conversionSaid(), (Ids{"ENC_WAIT", "SUCCESSFULLY"}));
    const std::string identity = top().guid_;
    ASSERT_FALSE(identity.empty());
    EXPECT_EQ(top().encoding_, c.code);
    const auto size = std::filesystem::file_size(hostDb(identity));
    EXPECT_EQ(top().converted_size_, static_cast<int>(size));
    int encoding = 0;
    unsigned convertedSize = 0;
    // The encoding and the size are kept in storage as well as in the location. A later reader
    // depends on the stored ones to tell whether the database is still current.
    ASSERT_TRUE(cDbStorageRtm::getInstance()->loadDocParams(identity, encoding, convertedSize));
    EXPECT_EQ(encoding, c.code);
    EXPECT_EQ(convertedSize, size);

    // The next preparation, by another reader, finds the conversion current.
    cBookDocDb again;
    open(again);
    EXPECT_EQ(again.prepareDocument(false), 1);
    EXPECT_EQ(conversionSaid(), Ids{});
    EXPECT_EQ(again.play(), ePlayFragmentCompleted);
    const Ids sentences = sentencesHeard();
    // The count shows that nothing was lost or split, and the first and last sentences show that
    // the encoding was read correctly.
    ASSERT_EQ(sentences.size(), 3u);
    EXPECT_EQ(sentences[0], "text:Первое предложение.");
    EXPECT_EQ(sentences[2], "text:Третье.");
  }
}

TEST_F(cDocPlayTest, CopiesShareAConversionWhileAChangedOrForcedOneIsMadeAgain)
{
  writeDocument("a.txt", kShortText);
  writeDocument("b.txt", kShortText);
  cBookDocDb reader;
  open(reader);
  ASSERT_EQ(reader.prepareDocument(false), 1);
  cMedia medium = top().m_media;
  // Moves the same reader to the copy, which has the same content and therefore the same identity.
  ASSERT_EQ(reader.loadBook(medium, "b.txt", 0, false), 1);
  newLines();
  ASSERT_EQ(reader.prepareDocument(false), 1);
  EXPECT_EQ(conversionSaid(), Ids{}) << "a copy reads the first one's conversion";
  EXPECT_EQ(convertedCount(), 1);

  // A database that no longer has the stored size is made again.
  const std::string db = hostDb(top().guid_);
  { std::ofstream(db, std::ios::app) << "x"; }
  ASSERT_EQ(reader.prepareDocument(false), 1);
  EXPECT_EQ(conversionSaid(), (Ids{"ENC_WAIT", "SUCCESSFULLY"}));

  // The conversion was made a moment ago and is current, so only the argument true can cause this
  // one.
  ASSERT_EQ(reader.prepareDocument(true), 1);
  EXPECT_EQ(conversionSaid(), (Ids{"ENC_WAIT", "SUCCESSFULLY"}));

  // An edited copy is another document.
  reader.saveBookAndVolumePosition(nullptr);
  writeDocument("b.txt", kShortText + " Ещё одно.");
  cBookDocDb edited;
  ASSERT_EQ(edited.loadBookForMedia(medium), 1);
  ASSERT_EQ(top().path_, "b.txt");
  newLines();
  ASSERT_EQ(edited.prepareDocument(false), 1);
  EXPECT_EQ(conversionSaid(), (Ids{"ENC_WAIT", "SUCCESSFULLY"}));
  // The new text has an identity of its own, and the conversion of the old text stays beside it.
  EXPECT_EQ(convertedCount(), 2);
}

TEST_F(cDocPlayTest, AKeyPendingBeforePlayIsItsCommandAndNothingIsConverted)
{
  writeDocument("a.txt", kShortText);
  const struct {
    int key;
    int command;
  } cases[] = {{eScanStop, ePlayStop},
               {eScanJoystickDown, ePlayKeyDown},
               {eScanJoystickUp, ePlayKeyUp},
               {eScanJoystickLeft, ePlayKeyPrevious},
               {eScanJoystickRight, ePlayKeyNext}};
  for (const auto& c : cases) {
    cBookDocDb reader;
    open(reader);
    pendKey(c.key);
    EXPECT_EQ(reader.play(), c.command) << c.key;
    // The key must be used up; if it stayed pending, the next play would take it as a command
    // again.
    EXPECT_EQ(kbd_pending_key(), 0) << c.key;
    // The key is looked at before the document is prepared, so a command does not have to wait for
    // a conversion.
    EXPECT_EQ(convertedCount(), 0) << c.key;
  }
  // Any other key is dropped and reading starts.
  cBookDocDb reader;
  open(reader);
  // A key that is not in the table above: it does not stop play, so the document is converted and
  // read to its end.
  pendKey(eScanSleep);
  EXPECT_EQ(reader.play(), ePlayFragmentCompleted);
  EXPECT_EQ(convertedCount(), 1);
}

TEST_F(cDocPlayTest, StopDuringAConversionCancelsItAndLeavesNoDatabase)
{
  // Large enough that the conversion is still running when Stop comes.
  std::string text;
  while (text.size() < 6'000'000) text += russianText(20, 5);
  writeDocument("big.txt", text);
  cBookDocDb reader;
  open(reader);
  // The key may come only once the conversion has announced itself. Pending before play, it would
  // simply be the Stop command and no conversion would start. The thread reads the transcript
  // through a reader of its own.
  std::thread keys([this] {
    cTranscriptReader transcript(m_transcript);
    if (transcript.waitForLine("MSGID_ENC_WAIT")) pendKey(eScanStop);
  });
  const int result = reader.play();
  // The join comes before any check. Leaving the test while the thread is still joinable would end
  // the whole program.
  keys.join();
  EXPECT_EQ(result, ePlayStop);
  // Taken once and kept, since a second call would no longer return these lines.
  const Ids said = spoken();
  EXPECT_TRUE(has(said, "CANCELLED_1"));
  EXPECT_FALSE(has(said, "SUCCESSFULLY"));
  EXPECT_EQ(convertedCount(), 0);
  int encoding = 0;
  unsigned size = 0;
  // Nothing may be stored for a cancelled conversion, or a later preparation could take it for a
  // finished one.
  EXPECT_FALSE(cDbStorageRtm::getInstance()->loadDocParams(top().guid_, encoding, size));
}

TEST_F(cDocPlayTest, ADocumentThatGivesNoTextIsAConversionErrorNotASuccess)
{
  // An empty file, markup holding only a font table and a title, and a page whose body is blank. A
  // title alone does not count as text, nor does a non-breaking space.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty.txt", ""},
      {"tables only.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\info{\\title Title}}}"},
      {"blank.htm", "<html><head><title>Title</title></head><body> <p>&nbsp;</p> </body></html>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cStackMp3Doc::instance().clear();
    std::filesystem::remove_all(m_root.hostPath("/USB Disk/docs"));
    writeDocument(std::string("docs/") + c.name, c.bytes);
    cBookDocDb reader;
    open(reader);
    EXPECT_EQ(reader.prepareDocument(false), -1);
    EXPECT_EQ(conversionSaid(), (Ids{"ENC_WAIT", "CONVERSION_ERROR"}));
    EXPECT_EQ(convertedCount(), 0);
  }
}

TEST_F(cDocPlayTest, AConversionThatReachesTheCardsReserveSaysSoAndKeepsNothing)
{
  writeDocument("docs/text.txt", kShortText);
  // One byte below the reserve, the largest amount of free space that must still be refused.
  internal_card_free_bytes_override(kConvFreeSpaceReserve - 1);
  cBookDocDb reader;
  open(reader);
  EXPECT_EQ(reader.prepareDocument(false), -1);
  // The override is global, so it is lifted before the checks and before the second attempt, which
  // needs the real free space.
  internal_card_free_bytes_override(std::nullopt);
  EXPECT_EQ(conversionSaid(), (Ids{"ENC_WAIT", "LOW_SPACE", "CONVERSION_ERROR"}));
  EXPECT_EQ(convertedCount(), 0);

  // With room again, the same document converts.
  cBookDocDb again;
  open(again);
  EXPECT_EQ(again.prepareDocument(false), 1);
  EXPECT_EQ(conversionSaid(), (Ids{"ENC_WAIT", "SUCCESSFULLY"}));
}

// The card fills up while the sentences are written (the free space query still told room
// enough): the reader says the card is full and the conversion failed, keeps nothing, and
// converts the document once there is room again.
TEST_F(cDocPlayTest, ACardThatFillsUpDuringAConversionIsSaidAsFull)
{
  const std::string converted = m_root.hostPath("/Internal Card/RUNTIME/CONVERTED");
  // A card of 32 MiB. Where the host cannot make one, the test is skipped, not failed.
  const ::testing::AssertionResult made = small_card::makeSmallCard(converted, 32u << 20);
  if (!made) GTEST_SKIP() << made.message();
  ASSERT_TRUE(small_card::fillCard(converted, 1u << 20));
  std::string text;
  // At least 4 MiB of text, more than the filled card can take. The number in each paragraph makes
  // them all different.
  for (int i = 0; text.size() < (4u << 20); ++i)
    text += "Абзац " + std::to_string(i) + ". Мы читаем длинную книгу о синем море.\r\n";
  writeDocument("docs/text.txt", text);
  // The query reports 8 GiB free, so the check of the reserve passes and the failure has to come
  // from the writing itself. That is why LOW_CARD_SPACE is expected here and not LOW_SPACE.
  internal_card_free_bytes_override(8ull << 30);
  cBookDocDb reader;
  open(reader);
  EXPECT_EQ(reader.prepareDocument(false), -1);
  EXPECT_EQ(conversionSaid(), (Ids{"ENC_WAIT", "LOW_CARD_SPACE", "CONVERSION_ERROR"}));
  EXPECT_EQ(convertedCount(), 0);

  // Removing the filler makes real room while the override stays in force, so only the state of
  // the card differs between the two attempts.
  std::filesystem::remove(converted + "/filler.bin");
  cBookDocDb again;
  open(again);
  EXPECT_EQ(again.prepareDocument(false), 1);
  EXPECT_EQ(conversionSaid(), (Ids{"ENC_WAIT", "SUCCESSFULLY"}));
  internal_card_free_bytes_override(std::nullopt);
  small_card::releaseCard(converted);
}

TEST_F(cDocPlayTest, ReadingToTheEndStartsTheDocumentAgainNextTime)
{
  writeDocument("a.txt", kShortText);
  cBookDocDb reader;
  open(reader);
  // Reading starts at the second sentence, so the first must not be heard.
  top().offset_ = 20;
  EXPECT_EQ(reader.play(), ePlayFragmentCompleted);
  EXPECT_EQ(sentencesHeard(), (Ids{"text:Второе предложение здесь.", "text:Третье."}));
  // Completing the document puts the position back to 0; left at the end, the next play would have
  // nothing to read.
  EXPECT_EQ(top().offset_, 0);
}

TEST_F(cDocPlayTest, ADatabaseErrorWhileReadingIsAnErrorAndKeepsThePlace)
{
  writeDocument("a.txt", kShortText);
  cBookDocDb reader;
  open(reader);
  ASSERT_EQ(reader.prepareDocument(false), 1);
  // The third sentence's row raises an error when it is read, as a damaged file does; the
  // database's size stays the recorded one, so it is not converted again.
  const std::string db = hostDb(top().guid_);
  const auto size = std::filesystem::file_size(db);
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
  // The table is renamed and a view takes its name, so the reader's queries still work. For row 3
  // the view takes abs() of the smallest 64-bit integer, whose positive value does not fit, and
  // SQLite raises an overflow error. The number is written as a subtraction because its digits
  // alone exceed the integer range.
  ASSERT_EQ(sqlite3_exec(handle,
                         "ALTER TABLE sentences RENAME TO stored;"
                         "CREATE VIEW sentences AS SELECT id, CASE WHEN id = 3 THEN "
                         "abs(-9223372036854775807 - 1) ELSE text END AS text, p, section, "
                         "section_depth, offset FROM stored;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(handle);
  ASSERT_EQ(std::filesystem::file_size(db), size);
  newLines();
  int32_t second = 0;
  bool more = false;
  // Searching on from 0 gives the start of the second sentence. The lookup works on the altered
  // database too, as only reading the third text fails.
  ASSERT_EQ(cSynthFileDb().findSentence(cBookDocDb::convertedDbPath(top().guid_), 0, true, second, more), 1);

  EXPECT_EQ(reader.play(), ePlayError);
  EXPECT_EQ(sentencesHeard(), (Ids{"text:Первое предложение.", "text:Второе предложение здесь."}));
  // The place kept is that of the last sentence that was read, not of the one that failed, so the
  // second sentence is heard once more after the new conversion.
  EXPECT_EQ(top().offset_, second);

  // The next reading does not fail there again: the document is converted anew and read on
  // from the place kept.
  ASSERT_EQ(reader.prepareDocument(false), 1);
  EXPECT_EQ(conversionSaid(), (Ids{"ENC_WAIT", "SUCCESSFULLY"}));
  EXPECT_EQ(reader.play(), ePlayFragmentCompleted);
  EXPECT_EQ(sentencesHeard(), (Ids{"text:Второе предложение здесь.", "text:Третье."}));
}

TEST_F(cDocPlayTest, ADatabaseCutShortIsConvertedAgainAndReadWhole)
{
  using Damage = std::function<void(const std::string& db, uintmax_t size)>;
  // The first three cases change the file's size. The last keeps it and fills the file with zeros,
  // so comparing sizes alone would take that database for a current one.
  const struct {
    const char* name;
    Damage damage;
  } cases[] = {
      {"emptied", [](const std::string& db, uintmax_t) { std::filesystem::resize_file(db, 0); }},
      {"cut to its first page", [](const std::string& db, uintmax_t) { std::filesystem::resize_file(db, 1024); }},
      {"cut short by a page", [](const std::string& db, uintmax_t size) { std::filesystem::resize_file(db, size - 1024); }},
      {"its length written, not its data",
       [](const std::string& db, uintmax_t size) {
         std::ofstream(db, std::ios::binary | std::ios::trunc) << std::string(size, '\0');
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cStackMp3Doc::instance().clear();
    std::filesystem::remove_all(m_root.hostPath("/USB Disk/docs"));
    writeDocument("docs/text.txt", kShortText);
    cBookDocDb reader;
    open(reader);
    // Forced, because every case writes the same text and so shares the identity and the database
    // of the case before. Each one starts from a whole database.
    ASSERT_EQ(reader.prepareDocument(true), 1);
    // Called only to take the messages of this first conversion out of the way.
    conversionSaid();
    const std::string db = hostDb(top().guid_);
    const auto size = std::filesystem::file_size(db);
    // Above 2,048 bytes, size - 1024 is more than 1024, so cutting off a page and cutting to the
    // first page are really different damages.
    ASSERT_GT(size, 2048u);
    c.damage(db, size);
    newLines();

    cBookDocDb again;
    open(again);
    ASSERT_EQ(again.prepareDocument(false), 1);
    EXPECT_EQ(conversionSaid(), (Ids{"ENC_WAIT", "SUCCESSFULLY"}));
    EXPECT_EQ(std::filesystem::file_size(db), size);
    EXPECT_EQ(again.play(), ePlayFragmentCompleted);
    EXPECT_EQ(sentencesHeard().size(), 3u);
  }
}

TEST_F(cDocPlayTest, TheMediumOpensAtItsStoredDocumentOrItsFirst)
{
  writeDocument("a/first.txt", kShortText);
  writeDocument("b/second.txt", kShortText + " Другой.");
  m_root.writeFile("/USB Disk/b/song.mp3", "not a document");
  cBookDocDb reader;
  open(reader);
  EXPECT_EQ(top().path_, "a/first.txt");
  EXPECT_EQ(top().offset_, 0);

  // The location is changed by hand and then saved. With the stack cleared, the next reader can
  // know the place only from storage.
  top().path_ = "b/second.txt";
  top().offset_ = 20;
  reader.saveBookAndVolumePosition(nullptr);
  cStackMp3Doc::instance().clear();
  cBookDocDb next;
  open(next);
  EXPECT_EQ(top().path_, "b/second.txt");
  EXPECT_EQ(top().offset_, 20);
  EXPECT_TRUE(top().guid_.empty()) << "found again at the next play";

  // A stored document that is gone gives the medium's first.
  std::filesystem::remove(m_root.hostPath("/USB Disk/b/second.txt"));
  cStackMp3Doc::instance().clear();
  cBookDocDb third;
  open(third);
  EXPECT_EQ(top().path_, "a/first.txt");

  // Only song.mp3 is left on the medium now, and that is no document.
  std::filesystem::remove_all(m_root.hostPath("/USB Disk/a"));
  cStackMp3Doc::instance().clear();
  cBookDocDb none;
  cMedia medium = disk();
  // With no document to open the result is 0, neither the 1 of a success nor an error.
  EXPECT_EQ(none.loadBookForMedia(medium), 0);
}

}  // namespace
