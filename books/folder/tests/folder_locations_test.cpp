// The tree of the current medium, opening a book file by path, the rules by which a location
// is pushed on the shared history or overwrites the current one, and copies of a reader.
#include "books/folder/tests/folder_reader_fixture.h"

#include "testsupport/cLogCapture.h"

using namespace folder_test;
using spoken_test::Ids;

namespace {

// The cases share one reader and run in order, each starting from the location the one before
// left. The depth goes 1, 1, 2, 2, 2, 3, 3, 4, so moving or removing a row changes what the later
// rows test.
TEST_F(cFolderTest, SetLocationPushesOnlyWhatChangesAndOverwritesOtherwise)
{
  const struct {
    const char* name;
    const char* path;  // null keeps the current one
    int offset;
    bool push;
    int depthChange;
    const char* file;
  } cases[] = {
      {"a push that changes nothing", nullptr, 0, true, 0, "A/a1.mp3"},
      {"a push to a new offset", nullptr, 5000, true, 1, "A/a1.mp3"},
      {"an overwrite of the offset", nullptr, 9000, false, 0, "A/a1.mp3"},
      {"an overwrite with the same values", nullptr, 9000, false, 0, "A/a1.mp3"},
      {"a push to another file", "B/b2.mp3", 9000, true, 1, "B/b2.mp3"},
      {"an overwrite with another file", "A/a2.MP3", 100, false, 0, "A/a2.MP3"},
      {"a push to a path not in the tree", "A/gone.mp3", 0, true, 1, "<none>"},
  };
  cTestFolderReader reader;
  open(reader, "A/a1.mp3");
  std::string expectedPath = "A/a1.mp3";
  for (const auto& c : cases) {
    const size_t before = depth();
    const std::string path = c.path ? c.path : "";
    // A null path keeps the stored one. In the last case the location takes A/gone.mp3 although
    // the tree has no such file, and the reader is left without a current file.
    reader.setLocation(nullptr, c.path ? &path : nullptr, c.offset, c.push);
    if (c.path) expectedPath = c.path;
    EXPECT_EQ(depth(), before + c.depthChange) << c.name;
    EXPECT_EQ(top().path_, expectedPath) << c.name;
    EXPECT_EQ(top().offset_, c.offset) << c.name;
    EXPECT_EQ(top().m_media, kCard) << c.name;
    EXPECT_EQ(reader.currentFilePath(), c.file) << c.name;
  }
}

TEST_F(cFolderTest, AnOverwriteForgetsWhatOnlyTheReadersKeptInTheLocation)
{
  cTestFolderReader reader;
  open(reader, "A/a1.mp3");
  // These two fields are set by hand because setLocation has no parameter for them. Even an
  // overwrite that keeps medium and path must reset them, or they would describe a position that
  // has been left.
  top().guid_ = "document";
  top().fragment_ = 4;
  reader.setLocation(nullptr, nullptr, 300, false);
  EXPECT_EQ(top().guid_, "");
  EXPECT_EQ(top().fragment_, 0);
  EXPECT_EQ(top().offset_, 300);
}

TEST_F(cFolderTest, ALocationOnAnotherMediumBuildsThatMediumsTree)
{
  // A/a1.mp3 exists on both media, so only the full path can show which medium's tree a file was
  // found in.
  m_root.writeFile("/USB Disk/A/a1.mp3", "x");
  m_root.writeFile("/USB Disk/C/c1.mp3", "x");
  cTestFolderReader reader;
  open(reader, "A/a1.mp3");
  cMedia usb = kUsb;
  const std::string path = "C/c1.mp3";
  reader.setLocation(&usb, &path, 0, true);
  EXPECT_EQ(top().m_media, kUsb);
  ASSERT_NE(reader.currentFile(), nullptr);
  EXPECT_EQ(reader.currentFile()->getFullPath(), "/USB Disk/C/c1.mp3");

  // The same relative path on the other medium is that medium's file, not the card's.
  cMedia card = kCard;
  // The reader holds the USB tree at this point, so loadBook has to go over to the card's tree
  // before it looks up the path.
  EXPECT_EQ(reader.loadBook(card, "A/a1.mp3", 0, true), 1);
  EXPECT_EQ(reader.currentFile()->getFullPath(), "/External Card/A/a1.mp3");
  EXPECT_EQ(top().m_media, kCard);
}

TEST_F(cFolderTest, LoadBookOpensAPathOrTheFirstBookFileAndKeepsTheFileItHadOnAMiss)
{
  cTestFolderReader reader;
  cMedia card = kCard;
  cLogCapture log;
  // loadBook on a reader without a tree reports a miss and logs it, so createTree has to come
  // first.
  EXPECT_EQ(reader.loadBook(card, "A/a1.mp3", 0, true), 0) << "no tree yet";
  EXPECT_TRUE(log.contains("cBookMp3Doc::loadBook: ERROR: _root = NULL"));

  ASSERT_TRUE(reader.createTree(card, false));
  // An empty path stands for the first book file in tree order, and the location receives the path
  // that was found, not the empty one.
  EXPECT_EQ(reader.loadBook(card, "", 1200, true), 1);
  EXPECT_EQ(reader.currentFilePath(), "A/a1.mp3");
  EXPECT_EQ(top().path_, "A/a1.mp3");
  EXPECT_EQ(top().offset_, 1200);
  EXPECT_TRUE(log.contains("cBookMp3Doc::loadBook: found file '/External Card/A/a1.mp3'"));

  // The misses differ in kind: a file that does not exist, a file the reader's filter refuses, a
  // folder instead of a file, and a folder that does not exist.
  for (const char* missing : {"A/none.mp3", "A/notes.doc", "A", "Q/a1.mp3"}) {
    EXPECT_EQ(reader.loadBook(card, missing, 0, true), 0) << missing;
    EXPECT_EQ(reader.currentFilePath(), "A/a1.mp3") << missing;
  }
  EXPECT_TRUE(log.contains("cBookMp3Doc::loadBook: files(s) not found"));
  // The failed calls asked for a push, yet the location is untouched, since it is written only
  // once a file has been found.
  EXPECT_EQ(top().path_, "A/a1.mp3");
}

TEST_F(cFolderTest, ATreeIsKeptUnlessForcedAndAMissingRootLeavesNone)
{
  cTestFolderReader reader;
  cMedia card = kCard;
  ASSERT_TRUE(reader.createTree(card, false));
  ASSERT_EQ(reader.loadBook(card, "B/b1.txt", 0, true), 1);
  EXPECT_TRUE(reader.createTree(card, false));
  EXPECT_EQ(reader.currentFilePath(), "B/b1.txt") << "an existing tree stays";
  // Forcing replaces the tree, and the current file pointed into the old one, so it has to be
  // cleared until a book is loaded again.
  EXPECT_TRUE(reader.createTree(card, true));
  EXPECT_EQ(reader.currentFilePath(), "<none>") << "a forced tree starts without a file";

  cLogCapture log;
  // The root folder does not exist, so building the tree throws. createTree catches that, logs it
  // and returns false, and the later step returns 0 because there is no tree to walk.
  cMedia gone(eMediaTypeUsb, eRecFolderNone, "/Pulled Disk", "00000000000000000000000000000000");
  EXPECT_FALSE(reader.createTree(gone, true));
  EXPECT_TRUE(log.contains("cBookMp3Doc::createTree: create root object using path /Pulled Disk"));
  EXPECT_TRUE(log.contains("cBookMp3Doc::createTree raised exception"));
  EXPECT_EQ(reader.goNextFragment(1, false, false, false, false), 0);
}

TEST_F(cFolderTest, ACopyFindsTheCurrentFileInATreeOfItsOwn)
{
  cTestFolderReader reader;
  open(reader, "B/b2.mp3");
  auto* copy = static_cast<cTestFolderReader*>(reader.clone(false));
  ASSERT_NE(copy->currentFile(), nullptr);
  // Different pointers for the same path prove that the copy has file objects of its own. If the
  // trees were shared, deleting one reader would leave the other with dangling pointers.
  EXPECT_NE(copy->currentFile(), reader.currentFile());
  EXPECT_EQ(copy->currentFilePath(), "B/b2.mp3");
  EXPECT_EQ(copy->goNextFragment(0, false, false, false, false), 3);
  EXPECT_EQ(copy->currentFilePath(), "B/b1.txt");

  reader.assign(*copy);
  // The copy is deleted before the assigned reader is used, so the steps below would fail if
  // assign had kept pointers into the copy's tree.
  delete copy;
  EXPECT_EQ(reader.currentFilePath(), "B/b1.txt");
  EXPECT_EQ(reader.goNextFragment(0, false, false, false, false), 3) << "the assigned tree works";
  EXPECT_EQ(reader.currentFilePath(), "A/a2.MP3");
}

TEST_F(cFolderTest, TheAnnouncementTextsNameTheFolderTheFileAndTheRecordFolder)
{
  m_root.writeFile("/External Card/Top.mp3", "x");
  cTestFolderReader reader;
  open(reader, "B/b2.mp3");
  int number = -1;
  std::string name;
  std::string file;
  reader.getAnnouncementTexts(number, name, file);
  EXPECT_EQ(number, eRecFolderNone);
  EXPECT_NE(name.find('B'), std::string::npos);
  EXPECT_EQ(file, "b2.mp3");

  // Kind 2 reloads the tree and opens its first book file. Files of the root come before those in
  // folders, so this is Top.mp3 and not A/a1.mp3.
  ASSERT_EQ(reader.goNextFragment(2, false, false, false, false), 2);
  reader.getAnnouncementTexts(number, name, file);
  EXPECT_EQ(file, "Top.mp3");
  EXPECT_EQ(name, "") << "a file of the root has no folder name";
  // Announcement 57 names the folder. With an empty name it falls back to the ROOT_FOLDER message.
  reader.announce(57, 5, 5, 5, 5);
  reader.flushAnnouncements();
  EXPECT_EQ(heard(), (Ids{"ROOT_FOLDER", "silence"}));

  // The medium is changed directly in the location, so updateNames has to run before the texts can
  // follow it. A record folder then gives its own message as the name, in place of a folder from
  // the path.
  top().m_media = cMedia(eMediaTypeIntCard, eRecFolderMemo, "/Internal Card/RUNTIME/RECORDS");
  reader.updateNames();
  reader.getAnnouncementTexts(number, name, file);
  EXPECT_EQ(number, eRecFolderMemo);
  EXPECT_EQ(name, "\xe0") << "the record folder's message (\"a\" in the test database)";
}

}  // namespace
