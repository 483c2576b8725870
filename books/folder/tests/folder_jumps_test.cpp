// Jump Cancel and Jump Repeat walk the shared history of folder locations: within one book
// the reader only follows, into another book it saves the position it leaves first.
#include "books/folder/tests/folder_reader_fixture.h"

using namespace folder_test;
using spoken_test::Ids;

namespace {

// open() loads the book into the current location without a push, so the history holds one entry
// and neither direction has a target. The jump still returns true, which keeps the mode running.
TEST_F(cFolderTest, JumpsWithoutHistoryGiveTheErrorSignalAndKeepPlaying)
{
  cTestFolderReader reader;
  open(reader, "A/a1.mp3");
  for (const bool repeat : {false, true}) {
    EXPECT_TRUE(reader.jumpRepeatOrCancel(repeat)) << repeat;
    EXPECT_EQ(heard(), Ids{"signal 4"}) << repeat;
    EXPECT_EQ(reader.currentFilePath(), "A/a1.mp3");
  }
  EXPECT_TRUE(reader.saved.empty());
}

TEST_F(cFolderTest, JumpCancelIntoAnotherBookSavesTheLeftPositionAndOpensTheStoredOne)
{
  cTestFolderReader reader;
  open(reader, "A/a1.mp3");
  reader.setOffset(4000);
  // While playing, a folder step pushes, so the history becomes A/a1.mp3 at 4000 followed by
  // B/b1.txt. The 1500 set next belongs to the second entry only.
  ASSERT_EQ(reader.go_next_folder(1, 0), 1);
  ASSERT_EQ(reader.currentFilePath(), "B/b1.txt");
  reader.setOffset(1500);
  newLines();

  EXPECT_TRUE(reader.jumpRepeatOrCancel(false));
  EXPECT_EQ(heard(), Ids{"JUMP_CANCEL"});
  EXPECT_EQ(reader.saved, std::vector<std::string>{"B/b1.txt"});
  EXPECT_EQ(reader.currentFilePath(), "A/a1.mp3");
  EXPECT_EQ(top().path_, "A/a1.mp3");
  EXPECT_EQ(top().offset_, 4000);

  // Scheme 2 turns the spoken message into a signal. The cancel moved the cursor without dropping
  // the B entry, so the repeat finds it with its 1500.
  g_aloud_scheme = 2;
  EXPECT_TRUE(reader.jumpRepeatOrCancel(true));
  EXPECT_EQ(heard(), Ids{"signal 7"});
  EXPECT_EQ(reader.saved, (std::vector<std::string>{"B/b1.txt", "A/a1.mp3"}));
  EXPECT_EQ(reader.currentFilePath(), "B/b1.txt");
  EXPECT_EQ(top().offset_, 1500);
}

TEST_F(cFolderTest, AJumpWithinTheBookOnlyFollowsTheLocation)
{
  cTestFolderReader reader;
  open(reader, "A/a1.mp3");
  ASSERT_EQ(reader.goNextFragment(1, true, false, false, false), 3);
  ASSERT_EQ(reader.currentFilePath(), "A/a2.MP3");
  newLines();

  EXPECT_TRUE(reader.jumpRepeatOrCancel(false));
  EXPECT_EQ(heard(), Ids{"JUMP_CANCEL"});
  // Both files lie in folder A, which isSameBook takes as one book, so nothing is saved.
  EXPECT_TRUE(reader.saved.empty());
  EXPECT_EQ(reader.currentFilePath(), "A/a1.mp3");
  int number = 0;
  std::string name;
  std::string file;
  reader.getAnnouncementTexts(number, name, file);
  EXPECT_EQ(file, "a1.mp3");
}

TEST_F(cFolderTest, AJumpToALocationThatNoLongerLoadsEndsTheMode)
{
  cTestFolderReader reader;
  open(reader, "A/a1.mp3");
  ASSERT_EQ(reader.go_next_folder(1, 0), 1);
  // The history still names A/a1.mp3 after its folder is gone. The position in B is saved before
  // the load is tried, so it is recorded although the jump fails.
  m_root.remove("/External Card/A");
  EXPECT_FALSE(reader.jumpRepeatOrCancel(false));
  EXPECT_EQ(reader.saved, std::vector<std::string>{"B/b1.txt"});
}

TEST_F(cFolderTest, APushAfterJumpCancelForgetsTheWayForward)
{
  cTestFolderReader reader;
  open(reader, "A/a1.mp3");
  ASSERT_EQ(reader.go_next_folder(1, 0), 1);
  ASSERT_TRUE(reader.jumpRepeatOrCancel(false));
  // The cursor stands on a1 with b1 ahead of it. Pushing a2 here drops b1, so the repeat below has
  // nowhere to go.
  ASSERT_EQ(reader.goNextFragment(1, true, false, false, false), 3);
  newLines();
  EXPECT_TRUE(reader.jumpRepeatOrCancel(true));
  EXPECT_EQ(heard(), Ids{"signal 4"});
  EXPECT_EQ(reader.currentFilePath(), "A/a2.MP3");
}

}  // namespace
