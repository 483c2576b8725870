// Steps by file and by folder through the card's tree, and what each aloud scheme lets the
// user hear of them.
#include "books/folder/tests/folder_reader_fixture.h"

#include "testsupport/cLogCapture.h"

using namespace folder_test;
using spoken_test::Ids;

namespace {

// Kind 1 steps to the next file and kind 0 to the previous one. Each case uses a new reader, so no
// current file or queued announcement carries over from the case before.
TEST_F(cFolderTest, NextAndPreviousFileSayWhatTheAloudSchemeAllows)
{
  // A step into another folder tells of the folder first and then of the file. Within one folder
  // scheme 0 says the bare file name, without the FILE message. Signal 3 marks a folder crossed
  // forward and signal 6 one crossed backward.
  const struct {
    const char* name;
    int scheme;
    const char* from;
    int kind;
    const char* to;
    Ids said;
  } cases[] = {
      {"next across folders, names", 0, "A/a2.MP3", 1, "B/b1.txt",
       {"FOLDER", "text:B", "silence", "FILE", "text:b1.txt", "silence"}},
      {"next across folders, words", 1, "A/a2.MP3", 1, "B/b1.txt", {"NEXT_FOLDER", "silence", "NEXT_FILE", "silence"}},
      {"next across folders, signals", 2, "A/a2.MP3", 1, "B/b1.txt", {"signal 3"}},
      {"next across folders, nothing", 3, "A/a2.MP3", 1, "B/b1.txt", {}},
      {"previous across folders, names", 0, "B/b1.txt", 0, "A/a2.MP3",
       {"FOLDER", "text:A", "silence", "FILE", "text:a2.MP3", "silence"}},
      {"previous across folders, words", 1, "B/b1.txt", 0, "A/a2.MP3",
       {"PREV_FOLDER", "silence", "PREV_FILE", "silence"}},
      {"previous across folders, signals", 2, "B/b1.txt", 0, "A/a2.MP3", {"signal 6"}},
      {"previous across folders, nothing", 3, "B/b1.txt", 0, "A/a2.MP3", {}},
      {"next within the folder, names", 0, "A/a1.mp3", 1, "A/a2.MP3", {"text:a2.MP3", "silence"}},
      {"next within the folder, words", 1, "A/a1.mp3", 1, "A/a2.MP3", {"NEXT_FILE", "silence"}},
      {"previous within the folder, names", 0, "B/b2.mp3", 0, "B/b1.txt", {"text:b1.txt", "silence"}},
  };
  for (const auto& c : cases) {
    cTestFolderReader reader;
    open(reader, c.from);
    g_aloud_scheme = c.scheme;
    EXPECT_EQ(reader.goNextFragment(c.kind, true, false, false, false), 3) << c.name;
    // Announcements are queued by the step, so they must be flushed before the transcript is read.
    reader.flushAnnouncements();
    EXPECT_EQ(heard(), c.said) << c.name;
    EXPECT_EQ(reader.currentFilePath(), c.to) << c.name;
    EXPECT_EQ(top().path_, c.to) << c.name;
    EXPECT_EQ(top().offset_, 0) << c.name;
  }
}

// The scheme has no say here: even scheme 3, which silences ordinary steps, gives the folder and
// file names in full.
TEST_F(cFolderTest, AHeldRewindBackIntoThePreviousFileStartsNearItsEndAndNamesItInFull)
{
  for (int scheme = 0; scheme <= 3; ++scheme) {
    cTestFolderReader reader;
    open(reader, "B/b1.txt");
    g_aloud_scheme = scheme;
    EXPECT_EQ(reader.continueRewindBackward(), 3);
    reader.flushAnnouncements();
    EXPECT_EQ(heard(), (Ids{"FOLDER", "text:A", "silence", "FILE", "text:a2.MP3", "silence"})) << scheme;
    EXPECT_EQ(top().path_, "A/a2.MP3");
    // The negative offset is a marker and not a time, so code that reads offset_ must not take it
    // for a position in the file.
    EXPECT_EQ(top().offset_, -3) << "the reader starts the file near its end";
  }
}

// At either end the step returns 3 although the file stays the same, so playing goes on. Only the
// quiet step returns 0, which is how the end of the book is told apart.
TEST_F(cFolderTest, TheFirstAndLastFileAreAnnouncedOrEndTheBookQuietly)
{
  // Scheme 3 does not silence the ends: while playing it gives signal 4, as scheme 2 does.
  // Navigation and rewinding go past the scheme and speak the message.
  const struct {
    const char* name;
    int scheme;
    bool nav;
    const char* from;
    int kind;
    bool quiet;
    bool rewinding;
    int result;
    Ids said;
  } cases[] = {
      {"first, playing, names", 0, false, "A/a1.mp3", 0, false, false, 3, {"FIRST_FILE", "silence"}},
      {"first, playing, signals", 2, false, "A/a1.mp3", 0, false, false, 3, {"signal 4"}},
      {"first, playing, nothing", 3, false, "A/a1.mp3", 0, false, false, 3, {"signal 4"}},
      {"first, navigating, nothing", 3, true, "A/a1.mp3", 0, false, false, 3, {"FIRST_FILE", "silence"}},
      {"first, rewinding", 2, false, "A/a1.mp3", 0, false, true, 3, {"FIRST_FILE", "silence"}},
      {"last, playing, words", 1, false, "B/b2.mp3", 1, false, false, 3, {"LAST_FILE", "silence"}},
      {"last, playing, signals", 2, false, "B/b2.mp3", 1, false, false, 3, {"signal 4"}},
      {"last at the end of a file", 0, false, "B/b2.mp3", 1, true, false, 0, {}},
  };
  for (const auto& c : cases) {
    cTestFolderReader reader;
    open(reader, c.from);
    reader.setNavMode(c.nav);
    g_aloud_scheme = c.scheme;
    EXPECT_EQ(reader.goNextFragment(c.kind, true, c.quiet, false, c.rewinding), c.result) << c.name;
    reader.flushAnnouncements();
    EXPECT_EQ(heard(), c.said) << c.name;
    EXPECT_EQ(reader.currentFilePath(), c.from) << c.name;
  }
}

// The step crosses from folder A to folder B, which would call for both a folder and a file
// announcement. The quiet argument suppresses them, as when one file runs out and the next begins.
TEST_F(cFolderTest, AnAutomaticStepToTheNextFileSaysNothing)
{
  cTestFolderReader reader;
  open(reader, "A/a2.MP3");
  EXPECT_EQ(reader.goNextFragment(1, false, true, false, false), 3);
  reader.flushAnnouncements();
  EXPECT_EQ(heard(), Ids{});
  EXPECT_EQ(top().path_, "B/b1.txt");
}

TEST_F(cFolderTest, ProgramFoldersNeverContributeBooks)
{
  // Of these folders only Z may contribute its file. It proves that the others are missing from
  // the walk because of their names and not because new folders go unnoticed.
  for (const char* folder : {"~DAISY~", "OTK", "~", "KVRA settings", "LOG", "LOGS 2024", "Z"})
    m_root.writeFile("/External Card/" + std::string(folder) + "/inside.mp3", "x");
  m_root.writeFile("/External Card/Book (1).MP3", "x");
  cTestFolderReader reader;
  open(reader, "");
  // The walk passes the quiet argument because only then does the last file return 0. Without it
  // the step there returns 3 and the loop would not end.
  std::vector<std::string> walk{reader.currentFilePath()};
  while (reader.goNextFragment(1, false, true, false, false) == 3) walk.push_back(reader.currentFilePath());
  // The expected order shows how the tree is walked: files of the root first, then the folders by
  // name with their files by name.
  EXPECT_EQ(walk, (std::vector<std::string>{"Book (1).MP3", "A/a1.mp3", "A/a2.MP3", "B/b1.txt", "B/b2.mp3",
                                            "Z/inside.mp3"}));
  // LOG counts as a prefix, so LOGBOOK is skipped just as LOG is.
  for (const char* name : {"~DAISY~", "OTK", "~", "KVRA settings", "LOG", "LOGBOOK"})
    EXPECT_TRUE(cBookMp3Doc::skipsFolder(name)) << name;
  // These names come close to the rule without meeting it: "~" and "OTK" must match as whole
  // names, and LOG must stand at the start in capitals.
  for (const char* name : {"Music", "~X", "OTK2", "Log", "A LOG"})
    EXPECT_FALSE(cBookMp3Doc::skipsFolder(name)) << name;
}

TEST_F(cFolderTest, RemovingTheCurrentFileStepsOnAndForgetsIt)
{
  cTestFolderReader reader;
  open(reader, "A/a1.mp3");
  m_root.remove("/External Card/A/a1.mp3");
  // The fourth argument asks for the current file to be dropped from the tree. The step has to
  // find the next file before the old entry goes, so the reader lands on a2 and still has a valid
  // current file.
  EXPECT_EQ(reader.goNextFragment(1, false, false, true, false), 3);
  EXPECT_EQ(reader.currentFilePath(), "A/a2.MP3");
  EXPECT_EQ(reader.goNextFragment(0, false, true, false, false), 0) << "a1 is no longer in the tree";
}

TEST_F(cFolderTest, ReloadAndRestartKeepTheReaderInItsBook)
{
  cTestFolderReader reader;
  open(reader, "B/b2.mp3");
  reader.setOffset(7000);
  // Kind 4 restarts the current file: the path stays and the offset goes from 7000 to 0.
  EXPECT_EQ(reader.goNextFragment(4, false, false, false, false), 3);
  EXPECT_EQ(top().path_, "B/b2.mp3");
  EXPECT_EQ(top().offset_, 0);

  // Result 2 instead of 3 tells the caller that the tree was loaded anew. The reader leaves
  // B/b2.mp3, because a reload does not look for the file it had.
  EXPECT_EQ(reader.goNextFragment(2, false, false, false, false), 2) << "reload opens the first book file";
  EXPECT_EQ(reader.currentFilePath(), "A/a1.mp3");

  cLogCapture log;
  // Kind 3 is not a step this reader knows, so it logs a failed assertion and returns 0.
  EXPECT_EQ(reader.goNextFragment(3, false, false, false, false), 0);
  EXPECT_TRUE(log.contains("SDLOG_ASSERT failed"));
}

// A step back lands on the first file of the previous folder, so B/b2.mp3 leads to A/a1.mp3 and
// not to a2. Past either end the result is 0 and both the file and the location stay. Navigation
// speaks even under scheme 3.
TEST_F(cFolderTest, FolderStepsOpenTheFirstFileOfTheNeighbouringFolder)
{
  const struct {
    const char* name;
    int scheme;
    bool nav;
    const char* from;
    int direction;
    int result;
    const char* to;
    Ids said;
  } cases[] = {
      {"next, names", 0, false, "A/a2.MP3", 1, 1, "B/b1.txt", {"text:B", "silence"}},
      {"next, words", 1, false, "A/a1.mp3", 1, 1, "B/b1.txt", {"NEXT_FOLDER", "silence"}},
      {"next, signals", 2, false, "A/a1.mp3", 1, 1, "B/b1.txt", {"signal 3"}},
      {"previous, words", 1, false, "B/b2.mp3", -1, 1, "A/a1.mp3", {"PREV_FOLDER", "silence"}},
      {"previous, navigating", 3, true, "B/b2.mp3", -1, 1, "A/a1.mp3", {"text:A", "silence"}},
      {"before the first", 0, false, "A/a2.MP3", -1, 0, "A/a2.MP3", {"FIRST_FOLDER", "silence"}},
      {"before the first, signals", 2, false, "A/a2.MP3", -1, 0, "A/a2.MP3", {"signal 4"}},
      {"after the last", 1, false, "B/b1.txt", 1, 0, "B/b1.txt", {"LAST_FOLDER", "silence"}},
      {"after the last, navigating", 3, true, "B/b1.txt", 1, 0, "B/b1.txt", {"LAST_FOLDER", "silence"}},
  };
  for (const auto& c : cases) {
    cTestFolderReader reader;
    open(reader, c.from);
    reader.setNavMode(c.nav);
    g_aloud_scheme = c.scheme;
    EXPECT_EQ(reader.go_next_folder(c.direction, 0), c.result) << c.name;
    reader.flushAnnouncements();
    EXPECT_EQ(heard(), c.said) << c.name;
    EXPECT_EQ(reader.currentFilePath(), c.to) << c.name;
    EXPECT_EQ(top().path_, c.to) << c.name;
  }
}

TEST_F(cFolderTest, AFolderStepWhilePlayingIsRecordedInTheHistoryAndNotInNavigation)
{
  for (const bool nav : {false, true}) {
    // The history is one object shared by all readers, so it is emptied to start both passes from
    // the same state.
    cStackMp3Doc::instance().clear();
    cTestFolderReader reader;
    open(reader, "A/a1.mp3");
    reader.setNavMode(nav);
    const size_t before = depth();
    EXPECT_EQ(reader.go_next_folder(1, 2500), 1);
    // While playing the step pushes, so that Jump Cancel can return. In navigation it overwrites
    // the current entry, and browsing leaves no trail. The second argument becomes the offset in
    // both modes.
    EXPECT_EQ(depth(), nav ? before : before + 1) << nav;
    EXPECT_EQ(top().offset_, 2500);
  }
}

// Direction 0 asks for the first file of the tree and needs only a tree, while 1 needs a current
// file to start from. Each missing precondition is logged and gives 0.
TEST_F(cFolderTest, WithoutACurrentFileOnlyTheFirstFileOfTheTreeCanBeOpened)
{
  cTestFolderReader reader;
  cLogCapture log;
  EXPECT_EQ(reader.go_next_folder(0, 0), 0);
  EXPECT_TRUE(log.contains("cBookMp3Doc::go_next_folder: ERROR: _root = NULL"));
  EXPECT_EQ(reader.goNextFragment(1, false, false, false, false), 0);

  cMedia card = kCard;
  ASSERT_TRUE(reader.createTree(card, false));
  EXPECT_EQ(reader.go_next_folder(1, 0), 0);
  EXPECT_TRUE(log.contains("SDLOG_ASSERT failed"));
  // No loadBook has filled the location in this test, so its medium is set by hand before the file
  // is opened.
  top().m_media = kCard;
  EXPECT_EQ(reader.go_next_folder(0, 0), 1);
  EXPECT_EQ(reader.currentFilePath(), "A/a1.mp3");
}

// The target is the first file of the current folder and not of the tree, so B/b2.mp3 leads to
// B/b1.txt. Navigation speaks the message even under scheme 3.
TEST_F(cFolderTest, GoBeginBookGoesToTheFirstFileOfTheFolder)
{
  const struct {
    int scheme;
    bool nav;
    Ids said;
  } cases[] = {
      {0, false, {"1ST_FILE_OF_FOLDER", "silence"}},
      {2, false, {"signal 6"}},
      {3, false, {}},
      {3, true, {"1ST_FILE_OF_FOLDER", "silence"}},
  };
  for (const auto& c : cases) {
    cTestFolderReader reader;
    open(reader, "B/b2.mp3");
    reader.setNavMode(c.nav);
    g_aloud_scheme = c.scheme;
    reader.goBeginBook(1, true);
    reader.flushAnnouncements();
    EXPECT_EQ(heard(), c.said) << c.scheme << c.nav;
    EXPECT_EQ(reader.currentFilePath(), "B/b1.txt");
    EXPECT_EQ(top().path_, "B/b1.txt");
  }
  // This reader has neither a tree nor a current file, so there is no folder to go to the start
  // of, and the call only logs the failed assertion.
  cTestFolderReader lost;
  cLogCapture log;
  lost.goBeginBook(1, true);
  EXPECT_TRUE(log.contains("SDLOG_ASSERT failed"));
}

TEST_F(cFolderTest, FolderReadersNeitherCrossBooksByRewindNorNumberThem)
{
  cTestFolderReader reader;
  open(reader, "A/a1.mp3");
  // The value -1 stands for an operation this reader does not offer, which differs from the 0 of a
  // step that found nothing.
  EXPECT_EQ(reader.rewindIntoNeighbourBook(true), -1);
  EXPECT_EQ(reader.goBookNumber(2, 0, true), -1);
  EXPECT_FALSE(reader.goFragmentNumber(2, true));
  EXPECT_EQ(reader.currentFilePath(), "A/a1.mp3");
}

}  // namespace
