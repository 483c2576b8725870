// Playing a DAISY book: records that continue one sound play as one range, a range played to
// its end leaves the reader where the next record follows, and a damaged audio file is named
// as such (a missing one: daisy_damaged_test.cpp).
#include "books/daisy/tests/daisy_reader_fixture.h"

#include "sound/player/PlayResult.h"
#include "storage/kvradb/cDbStorage.h"

namespace {

using namespace daisy_test;

using cDaisyPlayTest = cDaisyReaderTest;

TEST_F(cDaisyPlayTest, TouchingClipsPlayAsOneRangeAndTheNextStepPassesOverNoRecord)
{
  // Clips 1-2 lie in the first audio file and touch; clips 3-4 in the second.
  writeBook("b1", clips(4, 2));
  cBookDaisy reader;
  open(reader);
  ASSERT_EQ(reader.currentFragment(), 1u);
  EXPECT_EQ(reader.play(), ePlayFragmentCompleted);
  int played = 0;
  for (const std::string& line : newLines()) played += line.find(".mp3") != std::string::npos;
  EXPECT_EQ(played, 1) << "one clip range, one play";
  EXPECT_EQ(reader.currentFragment(), 2u) << "the range's last record";
  EXPECT_EQ(top().fragment_, 2);
  ASSERT_TRUE(reader.goNextAtEnd());
  EXPECT_EQ(reader.currentFragment(), 3u) << "the first record after the range";
  EXPECT_EQ(top().offset_, 0);

  EXPECT_EQ(reader.play(), ePlayFragmentCompleted);
  EXPECT_EQ(reader.currentFragment(), 4u);
  EXPECT_FALSE(reader.goNextAtEnd()) << "the last record of the only book";
}

TEST_F(cDaisyPlayTest, AnEmptyOrTruncatedAudioFileIsReportedAsDamagedNotAsACardError)
{
  struct Case {
    const char* name;
    size_t keep;  // bytes of the audio file left
  };
  for (const Case& c : {Case{"empty", 0}, Case{"truncated to its first bytes", 40}}) {
    SCOPED_TRACE(c.name);
    const auto book = writeBook("b1", clips(3));
    cBookDaisy reader;
    open(reader);
    const std::string audio = "/USB Disk/b1/" + book.audioFiles[0];
    m_root.writeFile(audio, m_root.readFile(audio).substr(0, c.keep));
    newLines();
    EXPECT_EQ(reader.play(), ePlayBadFile);
    reader.sayPlayError();
    const spoken_test::Ids said = heard();
    EXPECT_TRUE(has(said, "FILE_FORMAT_UNKN"));
    EXPECT_TRUE(has(said, "FILE"));
    EXPECT_TRUE(m_root.exists("/USB Disk/b1/~DAISY~/ncc.b2")) << "the book stays as it was";
  }
}

TEST_F(cDaisyPlayTest, AnAudioFileThatIsNoAudioLeavesTheReaderWhereItWas)
{
  const auto book = writeBook("b1", clips(3));
  cBookDaisy reader;
  open(reader);
  // A play that ends elsewhere first, so that the player holds a position of its own.
  EXPECT_EQ(reader.play(), ePlayFragmentCompleted);
  const unsigned second = 2;
  ASSERT_TRUE(reader.setLocation(nullptr, nullptr, &second, 100, false));
  m_root.writeFile("/USB Disk/b1/" + book.audioFiles[0], std::string(5000, 't'));
  EXPECT_EQ(reader.play(), ePlayBadFile);
  EXPECT_EQ(reader.currentFragment(), 2u);
  EXPECT_EQ(top().offset_, 100);
  EXPECT_TRUE(m_root.exists("/USB Disk/b1/~DAISY~/ncc.b2")) << "a bad file is no missing one";
}

TEST_F(cDaisyPlayTest, APulledMediumKeepsEverythingAndStopsAsStopDoes)
{
  writeBook("b1", clips(3));
  cBookDaisy reader;
  open(reader);
  const std::string guid = reader.guid();
  const unsigned second = 2;
  ASSERT_TRUE(reader.setLocation(nullptr, nullptr, &second, 300, false));
  reader.saveBookAndVolumePosition(nullptr);
  m_root.remove(kDisk);
  newLines();

  EXPECT_EQ(reader.play(), ePlayStop);
  EXPECT_FALSE(has(heard(), "DEL_RECORD"));
  EXPECT_EQ(reader.currentFragment(), 2u) << "the book stays open for the position to be saved";
  EXPECT_EQ(top().offset_, 300);
  unsigned fragment = 0;
  unsigned offset = 0;
  cDbStorageRtm::getInstance()->loadPlaypos(guid, "daisy_books", fragment, offset);
  EXPECT_EQ(fragment, 2u);
  EXPECT_EQ(offset, 300u);
}

TEST_F(cDaisyPlayTest, AMediumPulledAfterAClipOfItsFilePlayedStopsAsStopDoes)
{
  // The second range of the same audio file opens without measuring it again, so the pulled
  // medium shows as a file that cannot be opened rather than a missing one.
  writeBook("b1", clips(4, 2));
  cBookDaisy reader;
  open(reader);
  const unsigned second = 2;
  ASSERT_TRUE(reader.setLocation(nullptr, nullptr, &second, 0, false));
  ASSERT_EQ(reader.play(), ePlayFragmentCompleted);
  const unsigned first = 1;
  ASSERT_TRUE(reader.setLocation(nullptr, nullptr, &first, 200, false));
  m_root.remove(kDisk);
  newLines();

  EXPECT_EQ(reader.play(), ePlayStop);
  EXPECT_FALSE(has(heard(), "DEL_RECORD"));
  EXPECT_EQ(reader.currentFragment(), 1u);
  EXPECT_EQ(top().offset_, 200);
}

}  // namespace
