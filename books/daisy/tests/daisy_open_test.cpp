// Opening DAISY books: the navigation file is made once and reused while the entry file keeps
// its time and size, made again when the entry is touched or the file is damaged, an entry in
// capitals opens, and a move that fails leaves no book half open.
#include "books/daisy/tests/daisy_reader_fixture.h"

#include "app/keyboard/kbd_codes.h"
#include "documents/front/tests/small_card.h"
#include "testsupport/cScriptedKeys.h"

#include <chrono>
#include <filesystem>

namespace {

using namespace daisy_test;
namespace fs = std::filesystem;

using cDaisyOpenTest = cDaisyReaderTest;

// Three readers open the same entry in turn, and the spoken PREPARE is the sign that a conversion
// ran. The first goes through loadBookForMedia, which finds the entry on the disk; the other two
// call _openNavfile directly, so that only the choice between reusing and converting is tested.
TEST_F(cDaisyOpenTest, ABookIsConvertedOnceAndAgainWhenItsEntryIsTouchedWithTheSameGuid)
{
  writeBook("b1", clips(4));
  const std::string entry = "/USB Disk/b1/ncc.html";
  std::string guid;
  {
    cBookDaisy reader;
    cMedia medium = disk();
    ASSERT_EQ(reader.loadBookForMedia(medium), 1);
    EXPECT_TRUE(has(heard(), "PREPARE")) << "the first opening converts";
    guid = reader.guid();
    EXPECT_EQ(guid.size(), 32u);
    EXPECT_EQ(reader.navigationSource(), entry);
    EXPECT_EQ(reader.header().audio_fragment_count, 4);
    // Both made files lie in ~DAISY~ beside the entry and take its name without the extension:
    // ncc.html gives ncc.b2 for the records and ncc.pr2 for the parameters.
    EXPECT_TRUE(m_root.exists("/USB Disk/b1/~DAISY~/ncc.b2"));
    EXPECT_EQ(m_root.readFile("/USB Disk/b1/~DAISY~/ncc.pr2").size(), DAISY_PARAMS_BYTES);
  }
  {
    cBookDaisy reader;
    ASSERT_EQ(reader._openNavfile(entry), 1);
    EXPECT_FALSE(has(heard(), "PREPARE")) << "an unchanged entry reuses its navigation file";
  }
  const std::string host = m_root.hostPath(entry);
  // Only the modification time moves; content and size stay as they were. So the conversion that
  // follows can come from the time alone, and the guid, made from the content, has to come out the
  // same.
  fs::last_write_time(host, fs::last_write_time(host) + std::chrono::seconds(10));
  cBookDaisy reader;
  ASSERT_EQ(reader._openNavfile(entry), 1);
  EXPECT_TRUE(has(heard(), "PREPARE")) << "a touched entry converts again";
  EXPECT_EQ(reader.guid(), guid) << "the guid is the digest of the content";
}

TEST_F(cDaisyOpenTest, ADamagedNavigationFileIsConvertedAgain)
{
  writeBook("b1", clips(3));
  const std::string entry = "/USB Disk/b1/ncc.html";
  const std::string nav = "/USB Disk/b1/~DAISY~/ncc.b2";
  {
    cBookDaisy reader;
    ASSERT_EQ(reader._openNavfile(entry), 1);
  }
  const std::string sound = m_root.readFile(nav);
  // A header of 512 bytes and one record of 1020 bytes per clip, 3572 bytes in all. The offsets in
  // the damages below count on this layout.
  ASSERT_EQ(sound.size(), 512u + 3 * 1020);
  // Each entry is a separately damaged copy, so sound stays intact for comparison. The three
  // replace calls keep the length, so a size check cannot catch them. The link becomes 7, low byte
  // first, where only 3 records exist; its explicit length of 4 is needed because the literal
  // holds zero bytes. The last path is well formed, 32 characters padded with 224 zeros to the 256
  // of the field, but names a file outside the book's disk.
  const std::string damages[] = {
      std::string(),                                         // a power cut before its data was written
      std::string(sound.size(), '\0'),                       // the length written, not the data
      sound.substr(0, 512),                                  // cut after the header
      sound.substr(0, sound.size() - 10),                    // cut
      sound + std::string(1020, '\0'),                       // a record too many
      std::string(sound).replace(512 + 268, 4, "\x07\0\0\0", 4),  // a link past the records
      std::string(sound).replace(512, 256, std::string(256, 'x')),  // a path without its end
      std::string(sound).replace(512, 256, std::string("/Internal Card/RUNTIME/books2.db").append(224, '\0')),
  };
  // The entry is not touched in any round, so its time and size still match and the damage has to
  // be found in the navigation file itself. Each conversion must give back the same bytes as the
  // first, which also restores a good file.
  for (const std::string& damaged : damages) {
    m_root.writeFile(nav, damaged);
    newLines();
    cBookDaisy reader;
    ASSERT_EQ(reader._openNavfile(entry), 1);
    EXPECT_TRUE(has(heard(), "PREPARE"));
    EXPECT_EQ(m_root.readFile(nav), sound);
    EXPECT_EQ(reader.header().audio_fragment_count, 3);
  }
}

// Here the navigation file stays whole and only its parameter file is damaged; that alone must be
// enough to convert again.
TEST_F(cDaisyOpenTest, ADamagedParameterFileHasTheNavigationConvertedAgain)
{
  writeBook("b1", clips(3));
  const std::string entry = "/USB Disk/b1/ncc.html";
  const std::string params = "/USB Disk/b1/~DAISY~/ncc.pr2";
  {
    cBookDaisy reader;
    ASSERT_EQ(reader._openNavfile(entry), 1);
  }
  const std::string sound = m_root.readFile(params);
  ASSERT_EQ(sound.size(), 400u);
  // The last case has the right length of 400 bytes but only zeros, so checking the size is not
  // enough to refuse it.
  for (const std::string& damaged : {std::string(), sound.substr(0, 8), std::string(400, '\0')}) {
    SCOPED_TRACE(damaged.size());
    m_root.writeFile(params, damaged);
    newLines();
    cBookDaisy reader;
    ASSERT_EQ(reader._openNavfile(entry), 1);
    EXPECT_TRUE(has(heard(), "PREPARE"));
    EXPECT_EQ(m_root.readFile(params), sound);
    EXPECT_EQ(reader.header().audio_fragment_count, 3);
  }
}

TEST_F(cDaisyOpenTest, AnEntryNamedInCapitalsOpens)
{
  writeBook("b1", clips(2));
  fs::rename(m_root.hostPath("/USB Disk/b1/ncc.html"), m_root.hostPath("/USB Disk/b1/NCC.HTML"));
  EXPECT_TRUE(cBookDaisy::isEntryFileName("NCC.HTML"));
  cBookDaisy reader;
  open(reader);
  EXPECT_EQ(reader.navigationSource(), "/USB Disk/b1/NCC.HTML");
  EXPECT_EQ(reader.header().audio_fragment_count, 2);
  // The made file keeps the capitals of the entry's name, while its own extension stays in small
  // letters.
  EXPECT_TRUE(m_root.exists("/USB Disk/b1/~DAISY~/NCC.b2"));
}

TEST_F(cDaisyOpenTest, ABookThatCannotBeConvertedSaysSoWithItsFileNameAndIsNotOpened)
{
  m_root.writeFile("/USB Disk/b1/ncc.html", "<html><body>no book here");
  cBookDaisy reader;
  cMedia medium = disk();
  // The result 1 means a book is open; 2 means the opening failed and the user has already been
  // told why.
  EXPECT_EQ(reader.loadBookForMedia(medium), 2) << "said: the mode stays with the book, in navigation";
  const spoken_test::Ids said = heard();
  EXPECT_TRUE(has(said, "CONVERSION_ERROR")) << testing::PrintToString(said);
  EXPECT_TRUE(has(said, "FILE")) << testing::PrintToString(said);
  EXPECT_TRUE(reader.navigationSource().empty());
  EXPECT_FALSE(m_root.exists("/USB Disk/b1/~DAISY~/ncc.pr2")) << "no parameters without a navigation file";
}

// The book's card has no room for its navigation file: that is said, with the conversion
// error and the file's name, and the mode stays in navigation (not "no books"); nothing half
// written is left, and the book opens once there is room.
TEST_F(cDaisyOpenTest, ABookWhoseNavigationFileFindsTheCardFullSaysSoAndStaysInNavigation)
{
  writeBook("b1", clips(400));
  const std::string navFolder = m_root.hostPath("/USB Disk/b1/~DAISY~");
  fs::create_directories(navFolder);
  // The 4 MiB card takes the place of the conversion folder only, so the entry and the audio files
  // are written without meeting its limit. Where such a card cannot be made, the test is skipped
  // rather than failed.
  const ::testing::AssertionResult made = small_card::makeSmallCard(navFolder, 4u << 20);
  if (!made) GTEST_SKIP() << made.message();
  ASSERT_TRUE(small_card::fillCard(navFolder, 0));
  {
    cBookDaisy reader;
    cMedia medium = disk();
    EXPECT_EQ(reader.loadBookForMedia(medium), 2);
    const spoken_test::Ids said = heard();
    EXPECT_TRUE(has(said, "LOW_CARD_SPACE")) << testing::PrintToString(said);
    EXPECT_TRUE(has(said, "CONVERSION_ERROR")) << testing::PrintToString(said);
    EXPECT_TRUE(has(said, "FILE")) << testing::PrintToString(said);
    EXPECT_FALSE(m_root.exists("/USB Disk/b1/~DAISY~/ncc.b2"));
  }
  // Removing the filler frees the card. The navigation file needs 512 + 400 * 1020 = 408512 bytes,
  // which fits well within 4 MiB, so the same book now opens with a new reader.
  fs::remove(navFolder + "/filler.bin");
  {
    cBookDaisy reader;
    cMedia medium = disk();
    EXPECT_EQ(reader.loadBookForMedia(medium), 1);
    EXPECT_EQ(reader.header().audio_fragment_count, 400);
  }
  small_card::releaseCard(navFolder);
}

// The navigation file found room, its parameter file did not: the card is said to be full
// as well (not "no books"), and the navigation file gives its room back.
TEST_F(cDaisyOpenTest, AParameterFileThatFindsTheCardFullSaysSo)
{
  writeBook("b1", clips(3));  // a navigation file of one page
  const std::string navFolder = m_root.hostPath("/USB Disk/b1/~DAISY~");
  fs::create_directories(navFolder);
  const ::testing::AssertionResult made = small_card::makeSmallCard(navFolder, 4u << 20);
  if (!made) GTEST_SKIP() << made.message();
  // Leaves 4096 bytes free. The navigation file of 512 + 3 * 1020 = 3572 bytes takes that one
  // page, and nothing is left for the 400 bytes of parameters written after it.
  ASSERT_TRUE(small_card::fillCard(navFolder, 4096));
  cBookDaisy reader;
  cMedia medium = disk();
  EXPECT_EQ(reader.loadBookForMedia(medium), 2);
  const spoken_test::Ids said = heard();
  EXPECT_TRUE(has(said, "LOW_CARD_SPACE")) << testing::PrintToString(said);
  EXPECT_TRUE(has(said, "CONVERSION_ERROR")) << testing::PrintToString(said);
  // The navigation file was written in full, yet it must go too: without its parameters it is of
  // no use and would only hold room on a full card.
  EXPECT_FALSE(m_root.exists("/USB Disk/b1/~DAISY~/ncc.b2"));
  EXPECT_FALSE(m_root.exists("/USB Disk/b1/~DAISY~/ncc.pr2"));
  small_card::releaseCard(navFolder);
}

TEST_F(cDaisyOpenTest, StopAfterAFailedConversionCancelsIntoNavigationMode)
{
  m_root.writeFile("/USB Disk/b1/ncc.html", "<html><body>no book here");
  cScriptedKeys keys;
  kbd_init();
  keys.ticks(1);
  // Stop is pressed and let go before the book is loaded, so the key is already waiting when the
  // failed conversion is reported.
  keys.press(KBD_BIT_STOP);
  keys.release();
  cBookDaisy reader;
  cMedia medium = disk();
  EXPECT_EQ(reader.loadBookForMedia(medium), 2);
  const spoken_test::Ids said = heard();
  EXPECT_TRUE(has(said, "CANCELLED_1")) << testing::PrintToString(said);
  EXPECT_FALSE(has(said, "CONVERSION_ERROR"));
  // A Stop left pending would act a second time on whatever reads the keys next.
  EXPECT_EQ(kbd_pending_key(), 0) << "the Stop was taken";
}

TEST_F(cDaisyOpenTest, EntryNamesThatMakeABook)
{
  // The name has to end in ncc.html or .opf, in capitals or not. Anything may stand before that,
  // as in my_ncc.html, but nothing after it, as in ncc.html.bak.
  const struct {
    const char* name;
    bool book;
  } rows[] = {
      {"ncc.html", true}, {"NCC.HTML", true}, {"my_ncc.html", true}, {"book.opf", true}, {"BOOK.OPF", true},
      {"ncc.htm", false}, {"index.html", false}, {"ncc.html.bak", false}, {"a.mp3", false}, {"cc.html", false},
  };
  for (const auto& row : rows) EXPECT_EQ(cBookDaisy::isEntryFileName(row.name), row.book) << row.name;
}

TEST_F(cDaisyOpenTest, AFailedMoveClearsTheBook)
{
  writeBook("b1", clips(3));
  cBookDaisy reader;
  open(reader);
  const unsigned second = 2;
  // A null book argument keeps the current book. Fragments count from 1, and a successful move
  // writes fragment, offset and guid to the top of the shared stack.
  ASSERT_TRUE(reader.setLocation(nullptr, nullptr, &second, 400, false));
  EXPECT_EQ(reader.currentFragment(), 2u);
  EXPECT_EQ(top().offset_, 400);
  EXPECT_EQ(top().fragment_, 2);
  EXPECT_EQ(top().guid_, reader.guid());

  // The book has records 1 to 3, so 4 is the first number past its end. The failed move empties
  // the reader but leaves the stack's location at fragment 2.
  const unsigned past = 4;
  EXPECT_FALSE(reader.setLocation(nullptr, nullptr, &past, 0, false));
  EXPECT_TRUE(reader.navigationSource().empty());
  EXPECT_EQ(reader.currentFragment(), 0u);
  EXPECT_EQ(reader.header().audio_fragment_count, 0);
  EXPECT_EQ(top().fragment_, 2) << "the location stays where it was";

  const std::string missing = "b9/ncc.html";
  EXPECT_FALSE(reader.setLocation(nullptr, &missing, &second, 0, false));
  EXPECT_TRUE(reader.navigationSource().empty());

  // A later move to the book opens it again.
  const unsigned first = 1;
  // The reader holds no navigation source by now and no book is named here, so the move relies on
  // the location that the failed moves left in place.
  EXPECT_TRUE(reader.setLocation(nullptr, nullptr, &first, 0, false));
  EXPECT_EQ(reader.header().audio_fragment_count, 3);
}

TEST_F(cDaisyOpenTest, AnOffsetPastTheClipStartsASecondBeforeItsEnd)
{
  writeBook("b1", clips(2));
  cBookDaisy reader;
  open(reader);
  const unsigned first = 1;
  // The clip lasts 1000 ms, so an offset of 5000 is brought back to 1000 - 1000 = 0. The -1 below
  // must end at 0 as well, whether it is taken as negative or as a very large number.
  ASSERT_TRUE(reader.setLocation(nullptr, nullptr, &first, 5000, false));
  EXPECT_EQ(top().offset_, 0) << "a clip of one second starts at 0, not below";
  ASSERT_TRUE(reader.setLocation(nullptr, nullptr, &first, -1, false));
  EXPECT_EQ(top().offset_, 0);
}

TEST_F(cDaisyOpenTest, TheLastBookOfTheMediumOpensAtItsSavedPosition)
{
  writeBook("a", clips(3));
  writeBook("b", clips(4));
  {
    cBookDaisy reader;
    open(reader);
    EXPECT_EQ(reader.navigationSource(), "/USB Disk/a/ncc.html") << "the first book without a last one";
    ASSERT_EQ(reader.load_next_daisy_book(1, false), 1);
    const unsigned third = 3;
    ASSERT_TRUE(reader.setLocation(nullptr, nullptr, &third, 200, false));
    reader.saveBookAndVolumePosition(nullptr);
  }
  // The stack is a singleton that outlives the first reader. Without clearing it, the second
  // reader could take the position from memory, and the test would not show that it was saved.
  cStackMp3Doc::instance().clear();
  cBookDaisy reader;
  open(reader);
  EXPECT_EQ(reader.navigationSource(), "/USB Disk/b/ncc.html");
  EXPECT_EQ(reader.currentFragment(), 3u);
  EXPECT_EQ(top().offset_, 200);
}

}  // namespace
