// The medium of a book mode: the last one restored (or another in its place) with its book, the
// change to a neighbouring medium, and the spoken choice among the media.
#include "books/base/tests/book_fixture.h"

namespace {

using BookMedia = cBookTest;

const char* const kRecords = "/Internal Card/RUNTIME/RECORDS";

// The list built here is the internal card, disk A, disk B. The remembered medium is matched by
// type and id first, then by type alone, and if both fail the first entry is taken.
TEST_F(BookMedia, TheLastMediumOrOneInItsPlaceOpensItsBook)
{
  m_board.storage().insertUsbDisk(L"A");
  m_board.storage().insertUsbDisk(L"B", 0x55667788);
  m_script->supported = {eMediaTypeUsb, eMediaTypeIntCard};
  cMedia::_enumMedias(false, true, false, true, false);
  ASSERT_EQ(g_mediaList.size(), 3u);
  // Disk B's id is read from the list so that the rows can vary one part at a time. With that id
  // and the path "/elsewhere", /B still opens, so the path plays no part. With the path "/B" and
  // an id no disk has, the first USB disk, /A, opens. A card type that is not listed gets the
  // first entry, even though it carries B's id.
  const std::string diskB = g_mediaList[2].getGuid();

  const struct {
    const char* name;
    cMedia last;
    const char* opened;
  } cases[] = {
      {"the same medium by type and id", cMedia(eMediaTypeUsb, eRecFolderNone, "/elsewhere", diskB), "/B"},
      {"another of the same type", cMedia(eMediaTypeUsb, eRecFolderNone, "/B", "0123456789ABCDEF0123456789ABCDEF"),
       "/A"},
      {"else the first of the list", cMedia(eMediaTypeExtCard, eRecFolderNone, "/External Card", diskB), kRecords},
  };
  for (const auto& c : cases) {
    m_script->journal.clear();
    // selectLastMedia() writes the medium it settled on back into its argument, so each row hands
    // in a copy.
    cMedia current = c.last;
    EXPECT_EQ(m_reader.selectLastMedia(current), 0) << c.name;
    EXPECT_EQ(current.getMountPoint(), c.opened) << c.name;
    EXPECT_EQ(m_script->journal, (std::vector<std::string>{std::string("loadBookForMedia ") + c.opened})) << c.name;
  }
}

// Maps what the book loading returns to what selectLastMedia() returns: 1 gives 0, 2 gives 5, 0
// gives 4 and -1 gives 1. Only the last two set noFiles().
TEST_F(BookMedia, TheBookOpeningResultDecidesTheStart)
{
  cMedia::_enumMedias(false, false, false, true, false);
  const struct {
    int loaded;
    int result;
    bool noFiles;
  } cases[] = {{1, 0, false}, {2, 5, false}, {0, 4, true}, {-1, 1, true}};
  for (const auto& c : cases) {
    m_script->loadResults = {c.loaded};
    cMedia current;
    EXPECT_EQ(m_reader.selectLastMedia(current), c.result) << c.loaded;
    EXPECT_EQ(m_reader.noFiles(), c.noFiles) << c.loaded;
  }
  // With an empty list there is nothing to load and the result is 3. The transcript holds only
  // this message, so the four starts above said nothing.
  g_mediaList.clear();
  cMedia current;
  EXPECT_EQ(m_reader.selectLastMedia(current), 3);
  EXPECT_EQ(spoken(), (spoken_test::Ids{"NO_MEDIAS"}));
}

TEST_F(BookMedia, ChangingTheMediumSaysItAndWhetherItHoldsBooks)
{
  const struct {
    const char* name;
    int loaded;
    const char* mountPoint;
    bool noFiles;
    bool navMode;
    spoken_test::Ids spoken;
  } cases[] = {
      {"a medium with a book", 1, kOfflineBooksRoot, false, false, {"MEDIA_OFFBOOKS"}},
      // A cancelled conversion leaves a book there: navigation mode, not an empty medium.
      {"a book ready in navigation mode", 2, kOfflineBooksRoot, false, true, {"MEDIA_OFFBOOKS"}},
      {"a medium without books", 0, kOfflineBooksRoot, true, true, {"MEDIA_OFFBOOKS", "AUDIOFILE_NF"}},
      {"a medium that fails stays unsaid", -1, kRecords, true, true, {}},
  };
  for (const auto& c : cases) {
    // A new reader for each row keeps the noFiles and navigation flags of one row out of the next.
    // The script is shared, which is why its journal is cleared below.
    cTestReader reader(m_script);
    reader.currentMedia() = cMedia(eMediaTypeIntCard, 0, kRecords);
    cMedia::_enumMedias(false, false, false, true, true);
    // The step starts from the first entry of the list, so moving by 1 leads to the offline books.
    reader.currentMedia() = g_mediaList.front();
    m_script->journal.clear();
    m_script->loadResults = {c.loaded};
    EXPECT_TRUE(reader.changeMedia(1)) << c.name;
    // The old place and medium are stored before the new medium's book is loaded. This order holds
    // for the failing row too, where the reader then stays on kRecords although changeMedia()
    // returns true.
    EXPECT_EQ(m_script->journal, (std::vector<std::string>{"saveBookAndVolumePosition", "saveMedia",
                                                           std::string("loadBookForMedia ") + kOfflineBooksRoot}))
        << c.name;
    EXPECT_EQ(reader.currentMedia().getMountPoint(), c.mountPoint) << c.name;
    EXPECT_EQ(reader.noFiles(), c.noFiles) << c.name;
    EXPECT_EQ(reader.isNavMode(), c.navMode) << c.name;
    EXPECT_EQ(spoken(), c.spoken) << c.name;
  }
}

TEST_F(BookMedia, AMediumOfUnknownTypeIsReportedAndTheFirstTaken)
{
  // In navigation mode with a medium of unknown type, the journal shows the load alone, with no
  // save before it.
  m_reader.setNavMode(true);
  EXPECT_TRUE(m_reader.changeMedia(1));
  EXPECT_TRUE(m_log.contains("'current_media.getType() != eMediaTypeUnknown'"));
  EXPECT_EQ(m_reader.currentMedia().getMountPoint(), kRecords);
  EXPECT_EQ(m_script->journal, (std::vector<std::string>{std::string("loadBookForMedia ") + kRecords}));

  // Only the supported types change between the two calls, and the second finds nothing, so they
  // are consulted again on each call.
  m_script->supported = {};
  EXPECT_FALSE(m_reader.changeMedia(1));
  EXPECT_TRUE(m_log.contains("cBookBase::changeMedia: media NOT found."));
}

// The choice first says the medium it starts on, then each one it moves to. With two media, right
// twice comes back to the start, and left from the first reaches the last.
TEST_F(BookMedia, TheChoiceWrapsAroundAndPlayTakesIt)
{
  known({"MEDIA_OFFBOOKS", "INTERNAL_MEMORY"});
  const struct {
    const char* name;
    std::vector<int> keys;
    bool chosen;
    const char* mountPoint;
    spoken_test::Ids spoken;
  } cases[] = {
      {"right, right, play", {eScanJoystickRight, eScanJoystickRight, eScanPlay}, true, kRecords,
       {"INTERNAL_MEMORY", "silence", "RECFOLDER_MEMO", "MEDIA_OFFBOOKS", "INTERNAL_MEMORY", "silence",
        "RECFOLDER_MEMO"}},
      {"left, play", {eScanJoystickLeft, eScanPlay}, true, kOfflineBooksRoot,
       {"INTERNAL_MEMORY", "silence", "RECFOLDER_MEMO", "MEDIA_OFFBOOKS"}},
      {"stop", {eScanStop}, false, "", {"INTERNAL_MEMORY", "silence", "RECFOLDER_MEMO"}},
  };
  for (const auto& c : cases) {
    m_stopFeeding = false;
    feedKeys(c.keys);
    // Stop leaves this untouched, which the empty mount point in the last row checks.
    cMedia out;
    EXPECT_EQ(m_reader.chooseMedia(out, nullptr, false), c.chosen) << c.name;
    stopFeeding();
    EXPECT_EQ(out.getMountPoint(), c.mountPoint) << c.name;
    EXPECT_EQ(spoken(), c.spoken) << c.name;
  }
}

}  // namespace
