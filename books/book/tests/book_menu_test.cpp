// The talking-book mode's context menu: which items an internet book in each state and a card
// book offer, in their order, and what the offline items do.
#include "books/book/tests/book_inet_fixture.h"

#include "testsupport/cTranscriptReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <iterator>

namespace book_test {
namespace {

constexpr const char* kMenuGuid = "0123456789ABCDEF0123456789ABCDEF";

// Runs the menu on a second thread while the test thread plays the listener: it waits for a spoken
// item in the transcript, then queues the next key. Waiting for the speech first keeps the two in
// step, since a key sent too early would act on the item before.
class BookMenuTest : public cBookInetTest {
protected:
  BookMenuTest() : m_transcriptReader(m_transcript)
  {
    known({"BOOK_MAKE_OFFLINE", "BOOK_DEL_OFFLINE", "BOOK_COPY_TO_EXT", "JMP_BKM_NUM", "JMP_FRAG_NUM", "JMP_BOOK_NUM",
           "JUMP_BY_TIME_ABS_END", "JUMP_BY_TIME_ABS_BEG", "JUMP_BY_TIME_FORW", "JUMP_BY_TIME_BACKW", "DEL_ALL_BKMRKS",
           "DELETE_BOOKMARK", "CREATE_VLABEL", "CHANGE_VLABEL", "DEL_VLABEL", "EXIT_MENU"});
  }
  ~BookMenuTest() override
  {
    // A test that failed half way leaves the menu open: Stop closes it, level by level.
    for (int presses = 0; m_menu.valid() && presses < 10; ++presses) {
      // The loop ends at once if no menu was started or its result was already taken, as get()
      // leaves the future invalid. Otherwise up to ten Stops are sent, 200 ms apart.
      if (m_menu.wait_for(std::chrono::milliseconds(200)) == std::future_status::ready) break;
      answer(KBD_BIT_STOP);
    }
  }

  // Presses and releases a key once the menu has taken the previous one.
  void key(uint16_t word)
  {
    ASSERT_TRUE(scripted_wait_until([] { return kbd_pending_key() == 0; }));
    answer(word);
  }

  bool heardItem(const std::string& id)
  {
    // The space after the id makes it match as a whole word: "MSGID_BOOK " is not found in a line
    // with "MSGID_BOOK_REMOVED".
    if (m_transcriptReader.waitForLine("MSGID_" + id + " ")) return true;
    std::string said;
    for (const std::string& line : m_transcriptReader.allLines()) said += line + "\n";
    ADD_FAILURE() << "MSGID_" << id << " not heard in:\n" << said;
    return false;
  }

  // Runs the reader's menu as the run loop does, on a thread of its own so that keys can come.
  void openMenu(bool recent = false)
  {
    // The async policy is needed: a deferred call would run only inside get(), on the test's own
    // thread, where no key could be sent to it.
    m_menu = std::async(std::launch::async, [this, recent] { return m_book.bookMenu(recent); });
  }

  // The menu's result once it has ended: 1 true, 0 false, -1 still open after the bound.
  int finished()
  {
    // The bound turns a menu that hangs into a failed check instead of a blocked test. After get()
    // the future is invalid, so openMenu can start another one and the destructor has nothing to
    // close.
    if (m_menu.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return -1;
    return m_menu.get() ? 1 : 0;
  }

  // Walks the menu forward through `items` and round to the first again, then leaves it.
  void expectItems(const std::vector<std::string>& items, bool recent = false)
  {
    openMenu(recent);
    // Each item must be heard before the key that leaves it, so a missing, extra or misplaced item
    // shows up. The key after the last item has to lead back to the first, which proves that
    // nothing follows it.
    for (const std::string& item : items) {
      ASSERT_TRUE(heardItem(item));
      key(KBD_BIT_JOYSTICK_UP);
    }
    ASSERT_TRUE(heardItem(items.front())) << "the menu goes round after " << items.back();
    key(KBD_BIT_STOP);
    EXPECT_EQ(finished(), 0);
  }

  uint32_t internetBook(bool queued, bool downloaded)
  {
    const uint32_t id = appendBook(kMenuGuid, playlist("m", {1000, 2000}));
    // A downloaded book is marked first and then set offline, the same two steps as in the list
    // tests, so downloaded implies queued. The guid is fixed, so a test calls this once.
    if (queued || downloaded) storage()->iBook_markPersistent(id, true);
    if (downloaded) storage()->iBook_SetOffline(id);
    openAsLocation(m_book, id, eInetListAll, 1);
    return id;
  }

  cTranscriptReader m_transcriptReader;
  cBookBook m_book;  // outlives the menu's thread, which the destructor ends
  // Declared after m_book and so destroyed before it. The future of std::async waits in its
  // destructor for the thread to end, so the menu never runs on a destroyed reader.
  std::future<bool> m_menu;
};

// The part that the three states of an internet book have in common; they differ only in the one
// item put before it.
const std::vector<std::string> kInternetTail = {"BOOK_REMOVING",        "JMP_BKM_NUM",          "JMP_FRAG_NUM",
                                                "JMP_BOOK_NUM",         "JUMP_BY_TIME_ABS_END", "JUMP_BY_TIME_ABS_BEG",
                                                "JUMP_BY_TIME_FORW",    "JUMP_BY_TIME_BACKW",   "DEL_ALL_BKMRKS"};

std::vector<std::string> plus(std::vector<std::string> head, const std::vector<std::string>& tail)
{
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

TEST_F(BookMenuTest, AStreamedBookOffersToKeepItOffline)
{
  internetBook(false, false);
  expectItems(plus({"BOOK_MAKE_OFFLINE"}, kInternetTail));
}

TEST_F(BookMenuTest, AQueuedBookOffersToCancelTheRequest)
{
  internetBook(true, false);
  expectItems(plus({"BOOK_DEL_OFFLINE"}, kInternetTail));
}

TEST_F(BookMenuTest, ADownloadedBookOffersTheCopyAndNeitherOfflineItem)
{
  internetBook(true, true);
  expectItems(plus({"BOOK_COPY_TO_EXT"}, kInternetTail));
}

TEST_F(BookMenuTest, ACardBookOffersItsRemovalAndTheJumpsInItsOwnOrder)
{
  writeBook(sBookSpec{});
  cMedia medium = card();
  ASSERT_EQ(m_book.loadBook(medium, 1, 0, 0, false), 1);
  // Unlike an internet book, a card book has no offline or copy item in front, and its number
  // jumps run book, fragment, bookmark instead of the reverse.
  expectItems({"BOOK_REMOVING", "JMP_BOOK_NUM", "JMP_FRAG_NUM", "JMP_BKM_NUM", "JUMP_BY_TIME_ABS_END",
               "JUMP_BY_TIME_ABS_BEG", "JUMP_BY_TIME_FORW", "JUMP_BY_TIME_BACKW", "DEL_ALL_BKMRKS"});
}

TEST_F(BookMenuTest, NavigationModeLeavesTheTimeJumpsOut)
{
  writeBook(sBookSpec{});
  cMedia medium = card();
  ASSERT_EQ(m_book.loadBook(medium, 1, 0, 0, false), 1);
  m_book.setNavMode(true);
  expectItems({"BOOK_REMOVING", "JMP_BOOK_NUM", "JMP_FRAG_NUM", "JMP_BKM_NUM", "DEL_ALL_BKMRKS"});
}

TEST_F(BookMenuTest, ARecentBookmarkAddsItsActionsAfterTheOthers)
{
  writeBook(sBookSpec{});
  cMedia medium = card();
  ASSERT_EQ(m_book.loadBook(medium, 1, 0, 0, false), 1);
  ASSERT_TRUE(m_book.bookmarks().setAtPos(1, 500));
  const std::vector<std::string> head = {"BOOK_REMOVING",        "JMP_BOOK_NUM",         "JMP_FRAG_NUM",
                                         "JMP_BKM_NUM",          "JUMP_BY_TIME_ABS_END", "JUMP_BY_TIME_ABS_BEG",
                                         "JUMP_BY_TIME_FORW",    "JUMP_BY_TIME_BACKW",   "DEL_ALL_BKMRKS",
                                         "DELETE_BOOKMARK"};
  // With the bookmark just set and no label file yet, the menu offers to create one. Once a file
  // exists at the label's path, the next opening offers change and delete instead, so the choice
  // is made anew each time the menu opens.
  expectItems(plus(head, {"CREATE_VLABEL"}), true);
  const std::string label = m_book.bookmarks().currentVoiceLabelPath();
  ASSERT_FALSE(label.empty());
  m_root.writeFile(label, "ID3");
  expectItems(plus(head, {"CHANGE_VLABEL", "DEL_VLABEL"}), true);
}

TEST_F(BookMenuTest, WithoutAnOpenBookThereIsNoMenu)
{
  cStackElementBook* here = cBookBook::location();
  for (const bool internet : {true, false}) {
    here->m_media = internet ? offline() : card();
    here->id_ = 0;
    newLines();
    // Called directly on the test's thread, which works only because the menu returns before it
    // waits for a key. Id 0 stands for no internet book, and on the card no book was loaded.
    EXPECT_FALSE(m_book.bookMenu(false)) << internet;
    EXPECT_EQ(heard(), (spoken_test::Ids{"TALKING_BOOK_NF"})) << internet;
  }
}

TEST_F(BookMenuTest, TheOfflineItemsMarkOrUnmarkTheBookAndCloseTheMenu)
{
  internal_card_free_bytes_override(uint64_t{1} << 30);
  const uint32_t id = internetBook(false, false);
  // The order matters: the first round marks the book, which is what makes the cancelling item
  // appear in the second. Each round sets the list as loaded beforehand to show that the change
  // drops it.
  for (const char* item : {"BOOK_MAKE_OFFLINE", "BOOK_DEL_OFFLINE"}) {
    m_book.internetList(eInetListOffline).loaded = true;
    openMenu();
    ASSERT_TRUE(heardItem(item));
    key(KBD_BIT_PLAY);
    ASSERT_TRUE(heardItem("DONE")) << item;
    EXPECT_EQ(finished(), 0) << item;
    EXPECT_FALSE(m_book.internetList(eInetListOffline).loaded) << item;
  }
  EXPECT_EQ(storage()->iBook_canMarkPersistent(id), 1) << "marked, then unmarked";
}

TEST_F(BookMenuTest, ARemovedInternetBookEndsTheMenuAndACancelledRemovalKeepsItOpen)
{
  internetBook(false, false);
  for (sInetBookList* list : {&m_book.internetList(0), &m_book.internetList(1), &m_book.internetList(2)})
    list->loaded = true;
  openMenu();
  ASSERT_TRUE(heardItem("BOOK_MAKE_OFFLINE"));
  key(KBD_BIT_JOYSTICK_UP);
  ASSERT_TRUE(heardItem("BOOK_REMOVING"));
  key(KBD_BIT_PLAY);
  ASSERT_TRUE(heardItem("CONFIRM_PLEASE"));
  // This Stop answers the confirmation, not the menu. The menu stays on the same item, so the next
  // Play asks again without any step in between.
  key(KBD_BIT_STOP);
  ASSERT_TRUE(heardItem("CANCELLED_1"));
  key(KBD_BIT_PLAY);
  ASSERT_TRUE(heardItem("CONFIRM_PLEASE")) << "the menu stayed on the removal";
  key(KBD_BIT_PLAY);
  ASSERT_TRUE(heardItem("BOOK_REMOVED"));
  EXPECT_EQ(finished(), 0);
  // The menu returns false after a removal just as after a plain exit, so bookRemoved() is what
  // tells the two apart.
  EXPECT_TRUE(m_book.bookRemoved());
}

}  // namespace
}  // namespace book_test
