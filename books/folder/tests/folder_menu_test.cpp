// The folder readers' context menu: the shared book-menu items in their order, with the
// actions on the recent bookmark in front while the bookmark window is open.
#include "books/folder/tests/folder_reader_fixture.h"

#include "app/hooks/voice_label.h"
#include "app/keyboard/kbd.h"
#include "testsupport/cScriptedKeys.h"
#include "testsupport/cTranscriptReader.h"

#include <future>

using namespace folder_test;

namespace {

class cFolderMenuTest : public cFolderTest {
protected:
  cFolderMenuTest() : m_transcriptReader(m_transcript)
  {
    kbd_init();
    known({"EQ_SETTINGS", "DEL_ALL_BKMRKS", "JMP_BKM_NUM", "JMP_BOOK_NUM", "JUMP_BY_TIME_BACKW",
           "JUMP_BY_TIME_FORW", "JUMP_BY_TIME_ABS_BEG", "JUMP_BY_TIME_ABS_END", "DELETE_BOOKMARK",
           "CREATE_VLABEL", "CHANGE_VLABEL", "DEL_VLABEL", "EXIT_MENU"});
  }

  // Presses and releases a key once the menu has taken the previous one.
  void key(uint16_t word)
  {
    ASSERT_TRUE(scripted_wait_until([] { return kbd_pending_key() == 0; }));
    m_keys.press(word);
    m_keys.release();
  }

  bool heardItem(const std::string& id)
  {
    if (m_transcriptReader.waitForLine("MSGID_" + id + " ")) return true;
    std::string said;
    for (const std::string& line : m_transcriptReader.allLines()) said += line + "\n";
    ADD_FAILURE() << "MSGID_" << id << " not heard in:\n" << said;
    return false;
  }

  ~cFolderMenuTest() override
  {
    // A test that failed half way leaves the menu open: Stop closes it, level by level.
    for (int presses = 0; m_menu.valid() && presses < 10; ++presses) {
      if (m_menu.wait_for(std::chrono::milliseconds(200)) == std::future_status::ready) break;
      m_keys.press(KBD_BIT_STOP);
      m_keys.release();
    }
  }

  // Runs the reader's menu as the run loop does, on a thread of its own so that keys can come.
  void openMenu()
  {
    m_menu = std::async(std::launch::async, [this] { return m_book.bookMenu(true); });
  }

  // The menu's result once it has ended: 1 true, 0 false, -1 still open after the bound.
  int finished()
  {
    if (m_menu.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return -1;
    return m_menu.get() ? 1 : 0;
  }

  cScriptedKeys m_keys;
  cTranscriptReader m_transcriptReader;
  cTestFolderReader m_book;  // outlives the menu's thread, which the destructor ends
  std::future<bool> m_menu;
};

TEST_F(cFolderMenuTest, WithoutARecentBookmarkTheMenuBeginsWithTheEqualiser)
{
  open(m_book, "A/a1.mp3");
  openMenu();
  ASSERT_TRUE(heardItem("EQ_SETTINGS"));
  key(KBD_BIT_JOYSTICK_UP);
  ASSERT_TRUE(heardItem("DEL_ALL_BKMRKS"));
  key(KBD_BIT_JOYSTICK_UP);
  ASSERT_TRUE(heardItem("JMP_BKM_NUM"));
  key(KBD_BIT_JOYSTICK_UP);
  ASSERT_TRUE(heardItem("JMP_BOOK_NUM"));
  key(KBD_BIT_JOYSTICK_DOWN);
  key(KBD_BIT_JOYSTICK_DOWN);
  key(KBD_BIT_JOYSTICK_DOWN);
  key(KBD_BIT_JOYSTICK_DOWN);  // from the first item round to the last
  ASSERT_TRUE(heardItem("JUMP_BY_TIME_ABS_END"));
  key(KBD_BIT_STOP);
  EXPECT_EQ(finished(), 0);
}

TEST_F(cFolderMenuTest, ARecentBookmarkPutsItsActionsFirstAndTheEqualiserOut)
{
  open(m_book, "A/a1.mp3");
  ASSERT_EQ(m_book.bkmInsert(), 1);
  openMenu();
  ASSERT_TRUE(heardItem("DELETE_BOOKMARK"));
  key(KBD_BIT_JOYSTICK_UP);
  ASSERT_TRUE(heardItem("CREATE_VLABEL"));
  key(KBD_BIT_JOYSTICK_UP);
  ASSERT_TRUE(heardItem("DEL_ALL_BKMRKS"));
  key(KBD_BIT_JOYSTICK_DOWN);
  key(KBD_BIT_JOYSTICK_DOWN);
  key(KBD_BIT_JOYSTICK_DOWN);  // the last item: no equaliser before the bookmark's actions
  ASSERT_TRUE(heardItem("JUMP_BY_TIME_ABS_END"));
  key(KBD_BIT_JOYSTICK_LEFT);
  EXPECT_EQ(finished(), 1);
}

TEST_F(cFolderMenuTest, ABookmarkWithAVoiceLabelOffersToChangeOrDeleteIt)
{
  open(m_book, "A/a1.mp3");
  ASSERT_EQ(m_book.bkmInsert(), 1);
  const VoiceLabelHooks previous = voice_label_hooks().install({[this](const std::string& path) {
    m_root.writeFile(path, "label");
    return 1;
  }});
  ASSERT_TRUE(m_book.recordBookmarkVoiceLabel());
  voice_label_hooks().install(previous);

  openMenu();
  ASSERT_TRUE(heardItem("DELETE_BOOKMARK"));
  key(KBD_BIT_JOYSTICK_UP);
  ASSERT_TRUE(heardItem("CHANGE_VLABEL"));
  key(KBD_BIT_JOYSTICK_UP);
  ASSERT_TRUE(heardItem("DEL_VLABEL"));
  key(KBD_BIT_JOYSTICK_UP);
  ASSERT_TRUE(heardItem("DEL_ALL_BKMRKS"));
  key(KBD_BIT_STOP);
  EXPECT_EQ(finished(), 0);
}

}  // namespace
