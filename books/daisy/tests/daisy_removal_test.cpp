// Removing a book from the medium: its whole folder goes, unless that folder is the medium's
// root or holds another book, where nothing is deleted.
#include "books/daisy/tests/daisy_reader_fixture.h"

#include "testsupport/cScriptedKeys.h"

#include <iterator>

namespace {

using namespace daisy_test;

using cDaisyRemovalTest = cDaisyReaderTest;

// The second book is there to show that only the open book's folder goes. After the removal the
// reader reports it through bookRemoved and no longer has a book open.
TEST_F(cDaisyRemovalTest, ABookAloneInItsFolderIsRemovedWithTheFolder)
{
  writeBook("b1", clips(2));
  writeBook("b2", clips(2));
  cBookDaisy reader;
  open(reader);
  ASSERT_EQ(reader.navigationSource(), "/USB Disk/b1/ncc.html");
  newLines();
  EXPECT_TRUE(reader.deleteBookFolder());
  EXPECT_EQ(heard(), (spoken_test::Ids{"BOOK_REMOVED"}));
  EXPECT_FALSE(m_root.exists("/USB Disk/b1"));
  EXPECT_TRUE(m_root.exists("/USB Disk/b2/ncc.html"));
  EXPECT_TRUE(reader.bookRemoved());
  EXPECT_TRUE(reader.navigationSource().empty());
}

TEST_F(cDaisyRemovalTest, TheRemovalAsksAndOnlyPlayConfirmsIt)
{
  // These ids belong to the spoken question and are not among those the fixture makes known.
  known({"WILLBE", "BOOK_REMOVING", "AUTHOR", "NAME", "CONFIRM_PLEASE"});
  writeBook("b1", clips(2));
  cBookDaisy reader;
  open(reader);
  cScriptedKeys keys;
  kbd_init();
  keys.ticks(1);
  // Stop has to come first: it leaves the folder in place, and the same reader then removes it in
  // the Play round. Each answer is given before removeBook asks its question.
  for (const uint16_t answer : {uint16_t{KBD_BIT_STOP}, uint16_t{KBD_BIT_PLAY}}) {
    keys.press(answer);
    keys.release();
    reader.removeBook();
    const spoken_test::Ids said = heard();
    EXPECT_TRUE(has(said, "BOOK_REMOVING")) << testing::PrintToString(said);
    // The question names the book by its title, so the user hears which one is about to go.
    EXPECT_TRUE(has(said, "text:Test book")) << testing::PrintToString(said);
    EXPECT_EQ(m_root.exists("/USB Disk/b1"), answer == KBD_BIT_STOP) << answer;
    EXPECT_EQ(reader.bookRemoved(), answer == KBD_BIT_PLAY) << answer;
  }
}

TEST_F(cDaisyRemovalTest, AMediumRootOrAFolderWithAnotherBookIsNotDeleted)
{
  const struct {
    const char* book;
    const char* other;  // another book's folder, or null
  } rows[] = {
      {"", nullptr},            // the book lies in the medium's root
      {"b1", "b1/part2"},       // another book below the book's folder
      {"b1", nullptr},          // a second entry file beside the book's (written below)
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const auto& row = rows[i];
    // Each row starts from an empty disk, with its id file written again and the stack cleared, so
    // that no book or position of the row before is met.
    m_root.remove(kDisk);
    m_root.writeFile(std::string(kDisk) + "/~usb.id", kUsbId);
    cStackMp3Doc::instance().clear();
    writeBook(row.book, clips(2));
    if (row.other) writeBook(row.other, clips(2));
    if (i == 2) m_root.writeFile("/USB Disk/b1/zz.opf", "<package/>");
    cBookDaisy reader;
    cMedia medium = disk();
    ASSERT_EQ(reader.loadBookForMedia(medium), 1) << i;
    // The entry is taken from the reader, since the rows place the book in different folders; it
    // must still exist and still be open after the refusal.
    const std::string entry = reader.navigationSource();
    newLines();
    EXPECT_FALSE(reader.deleteBookFolder()) << i;
    EXPECT_EQ(heard(), (spoken_test::Ids{"ERROR_DELETE_FOLDER"})) << i;
    EXPECT_TRUE(m_root.exists(entry)) << i;
    EXPECT_FALSE(reader.bookRemoved()) << i;
    EXPECT_EQ(reader.navigationSource(), entry) << "the book stays open";
    if (row.other) {
      EXPECT_TRUE(m_root.exists(std::string(kDisk) + "/" + row.other + "/ncc.html")) << i;
    }
  }
}

// The rule is called directly, without a reader. The files hold just an x, so the answer rests on
// names and places, not on content.
TEST_F(cDaisyRemovalTest, TheFolderRuleSeesEntryFilesAtAnyDepthButNotConvertedFiles)
{
  m_root.writeFile("/USB Disk/b1/ncc.html", "x");
  m_root.writeFile("/USB Disk/b1/~DAISY~/ncc.b2", "x");
  m_root.writeFile("/USB Disk/b1/audio/a.mp3", "x");
  EXPECT_TRUE(cBookDaisy::isRemovableBookFolder("/USB Disk/b1", kDisk));
  EXPECT_FALSE(cBookDaisy::isRemovableBookFolder("/USB Disk", kDisk));
  EXPECT_FALSE(cBookDaisy::isRemovableBookFolder("/USB Disk/", kDisk));
  // An entry file three folders below audio, with its extension in capitals, turns the same folder
  // from removable to not removable.
  m_root.writeFile("/USB Disk/b1/audio/deep/x/book.OPF", "x");
  EXPECT_FALSE(cBookDaisy::isRemovableBookFolder("/USB Disk/b1", kDisk));
  // A folder that does not exist is refused too, rather than passing as one without other books.
  EXPECT_FALSE(cBookDaisy::isRemovableBookFolder("/USB Disk/none", kDisk));
}

}  // namespace
