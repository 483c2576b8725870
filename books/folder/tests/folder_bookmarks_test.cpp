// The folder reader's bookmarks over the folder's bookmark database: where they may be set,
// how the reader moves to them and says them, and their voice labels.
#include "books/folder/tests/folder_reader_fixture.h"

#include "app/hooks/voice_label.h"
#include "app/settings/cSettingsRuntime.h"

using namespace folder_test;
using spoken_test::Ids;

namespace {

// The first item heard, or "" when nothing was.
std::string firstOf(const Ids& said) { return said.empty() ? "" : said.front(); }

TEST_F(cFolderTest, NoBookmarkIsSetAmongTheRecordings)
{
  cTestFolderReader reader;
  open(reader, "A/a1.mp3");
  // Only the location on the stack is changed; the reader keeps its file on the external card.
  // That is enough, because bkmInsert takes the medium from the location.
  top().m_media = cMedia(eMediaTypeIntCard, eRecFolderMemo, "/Internal Card/RUNTIME/RECORDS");
  EXPECT_EQ(reader.bkmInsert(), 0);
  EXPECT_EQ(heard(), Ids{"signal 4"});
  // The refusal comes before the store is asked, so no bookmark database appears in the folder
  // either.
  EXPECT_FALSE(m_root.exists("/External Card/A/~bookmarks"));
}

// Sets a bookmark at 3000 ms of a2, moves to the file before it with the window closed, and comes
// back by a bookmark jump. The two failed jumps at the end check the edge, once as a signal and
// once as speech.
TEST_F(cFolderTest, ASetBookmarkIsAnnouncedAndFoundAgainFromAnotherFile)
{
  cTestFolderReader reader;
  open(reader, "A/a2.MP3");
  reader.setOffset(3000);
  EXPECT_EQ(reader.bkmInsert(), 1);
  EXPECT_EQ(firstOf(heard()), "BOOKMARK_SET");
  int64_t id = 0;
  EXPECT_TRUE(reader.recentBookmarkId(&id)) << "setting opens the bookmark window";
  EXPECT_EQ(id, 1);
  std::vector<int64_t> ids;
  EXPECT_EQ(reader.bkmGetIdList(ids), 1);
  EXPECT_EQ(ids, std::vector<int64_t>{1});

  // Steps back one file, so that the bookmark in a2 lies ahead of the reader.
  ASSERT_EQ(reader.goNextFragment(0, false, false, false, false), 3);
  reader.flushAnnouncements();
  reader.resetRepeatTimers();
  EXPECT_FALSE(reader.recentBookmarkId(&id)) << "the window is closed";
  newLines();

  // Under scheme 1 the jump is announced in words.
  g_aloud_scheme = 1;
  EXPECT_EQ(reader.goBookmark(1, 0, true), 1);
  EXPECT_EQ(reader.currentFilePath(), "A/a2.MP3");
  EXPECT_EQ(top().offset_, 3000);
  reader.flushAnnouncements();
  EXPECT_EQ(firstOf(heard()), "BOOKMARK");

  g_aloud_scheme = 2;
  // The reader already stands on the only bookmark, so a second jump forward finds nothing, and
  // scheme 2 answers with the error signal.
  EXPECT_EQ(reader.goBookmark(1, 0, true), 0);
  reader.flushAnnouncements();
  EXPECT_EQ(heard(), Ids{"signal 4"});
  // Navigation mode speaks the edge although scheme 2 is still set. Backwards there is nothing
  // either: the bookmark under the reader is not found again.
  reader.setNavMode(true);
  EXPECT_EQ(reader.goBookmark(0, 0, true), 0);
  reader.flushAnnouncements();
  EXPECT_EQ(heard(), (Ids{"FIRST_BOOKMARK", "silence"}));
}

TEST_F(cFolderTest, DeletingBookmarksReportsOnlyFailures)
{
  cTestFolderReader reader;
  open(reader, "B/b1.txt");
  EXPECT_EQ(reader.deleteAllBookmarks(), 1) << "nothing to delete is no failure";
  ASSERT_EQ(reader.bkmInsert(), 1);
  // Takes away the lines logged by setting the bookmark, so that the empty result below speaks for
  // the deletion alone.
  newLines();
  EXPECT_EQ(reader.deleteLastBookmark(), 1);
  EXPECT_EQ(heard(), Ids{});
  std::vector<int64_t> ids;
  // The result 1 means success and is no count: it comes with an empty list too.
  EXPECT_EQ(reader.bkmGetIdList(ids), 1);
  EXPECT_TRUE(ids.empty());
}

// Follows one label through its life: refused without a recorder, recorded, used in place of the
// number, deleted, and deleted once more.
TEST_F(cFolderTest, AVoiceLabelIsRecordedToTheBookmarksLabelAndSpokenInPlaceOfItsNumber)
{
  cTestFolderReader reader;
  open(reader, "B/b2.mp3");
  reader.setOffset(2000);
  ASSERT_EQ(reader.bkmInsert(), 1);
  newLines();

  EXPECT_FALSE(reader.recordBookmarkVoiceLabel());
  EXPECT_EQ(heard(), Ids{"signal 4"}) << "no recorder in this build";

  std::string recordedTo;
  // A fake recorder that remembers the path it was given and writes a clip there. It must return
  // 1, the one result the reader reports as recorded.
  const VoiceLabelHooks previous = voice_label_hooks().install({[&](const std::string& path) {
    recordedTo = path;
    m_root.writeFile(path, phrase_make_mp3_clip(m_root.root(), 300, true));
    return 1;
  }});
  EXPECT_TRUE(reader.recordBookmarkVoiceLabel());
  EXPECT_FALSE(recordedTo.empty());
  EXPECT_TRUE(reader.recentBookmarkHasLabel());

  cComplexPhrase phrase(0);
  // The number word is asked for here, yet the label wins; after the deletion the same call below
  // gives the number word.
  reader.appendBookmarkText(phrase, true);
  ASSERT_EQ(phrase.chunks().size(), 1u);
  EXPECT_TRUE(phrase.chunks()[0].isClip()) << "the label, not the number";

  EXPECT_TRUE(reader.deleteBookmarkVoiceLabel());
  EXPECT_FALSE(m_root.exists(recordedTo));
  EXPECT_FALSE(reader.recentBookmarkHasLabel());
  EXPECT_TRUE(reader.deleteBookmarkVoiceLabel()) << "a label that is gone counts as deleted";
  cComplexPhrase number(0);
  reader.appendBookmarkText(number, true);
  ASSERT_FALSE(number.chunks().empty());
  EXPECT_EQ(number.chunks()[0].transcript.rfind("MSGID_NUMBER", 0), 0u);
  // Puts the earlier hooks back, so that later tests don't record through a lambda whose captured
  // variables are gone.
  voice_label_hooks().install(previous);
}

// The bookmark is at 2000 ms and the label is recorded at 9000 ms. The label must belong to the
// bookmark, not to the place playing has reached, so it has to be heard when the jump returns to
// 2000 ms.
TEST_F(cFolderTest, ALabelRecordedAfterPlayingOnIsHeardWhenTheBookComesBackToItsBookmark)
{
  cTestFolderReader reader;
  open(reader, "A/a2.MP3");
  reader.setOffset(2000);
  ASSERT_EQ(reader.bkmInsert(), 1);
  // The listener goes on for seven seconds and then records the label from the menu.
  reader.setOffset(9000);
  std::string recordedTo;
  const VoiceLabelHooks previous = voice_label_hooks().install({[&](const std::string& path) {
    recordedTo = path;
    m_root.writeFile(path, phrase_make_mp3_clip(m_root.root(), 300, true));
    return 1;
  }});
  ASSERT_TRUE(reader.recordBookmarkVoiceLabel());
  voice_label_hooks().install(previous);
  EXPECT_TRUE(reader.recentBookmarkHasLabel()) << "the menu offers to change or delete it";

  ASSERT_EQ(reader.goNextFragment(0, false, false, false, false), 3);
  reader.flushAnnouncements();
  // Closes the window, so the jump below starts without a recent bookmark.
  reader.resetRepeatTimers();
  newLines();
  g_aloud_scheme = 1;
  ASSERT_EQ(reader.goBookmark(1, 0, true), 1);
  ASSERT_EQ(top().offset_, 2000);
  reader.flushAnnouncements();
  const Ids said = heard();
  const auto bookmark = std::find(said.begin(), said.end(), "BOOKMARK");
  ASSERT_NE(bookmark, said.end());
  // Guards the dereference below in case the announcement ends with the word itself.
  ASSERT_NE(bookmark + 1, said.end());
  EXPECT_EQ(*(bookmark + 1), "clip") << "the label, not the number";

  // Said on its own, the label is played from its file at the narrator's rate, which is
  // stored back within its range.
  cSettingsRuntime::getInstance(true)->setInt("rate_aloud", 99, true);
  reader.sayCurrentBookmark(false);
  EXPECT_EQ(newLines(), std::vector<std::string>{"file " + recordedTo + " from 0 ms"});
  // The 99 set above comes back as 15, the top of the range. The default of 7 differs from it, so
  // a missing setting would fail as well.
  EXPECT_EQ(cSettingsRuntime::getInstance(true)->getInt("rate_aloud", 7), 15);
  int64_t id = 0;
  EXPECT_TRUE(reader.recentBookmarkId(&id)) << "saying the bookmark opens its window";
}

}  // namespace
