// The items the book readers' context menus share: what each bookmark and voice-label action
// says and asks before it changes the reader, how failures are reported, the jumps by number
// and by time reaching the reader, and a menu of such items run for a reader.
#include "app/modes/book_menu_items.h"

#include "app/editors/tests/editor_fixture.h"
#include "app/editors/time_editor.h"
#include "app/menus/menu_hooks.h"
#include "app/menus/settings_menu.h"
#include "app/modes/tests/fake_book_reader.h"
#include "app/settings/cSettingsRuntime.h"
#include "sound/volume/eq_presets.h"

#include <algorithm>

#include <future>
#include <mutex>

using namespace editor_test;

namespace {

class BookMenuItems : public cEditorTest {
protected:
  BookMenuItems()
  {
    known({"BOOKMARK_NOT_SET", "DELETE_BOOKMARK", "BOOKMARK_GO", "NUMBER", "DONE", "CREATE_VLABEL_BKM",
           "CHANGE_VLABEL", "DEL_VLABEL", "DEL_ALL_BKMRKS", "ERROR", "JUMP_BY_TIME_BACKW", "JUMP_BY_TIME_FORW",
           "JUMP_BY_TIME_ABS_BEG", "JUMP_BY_TIME_ABS_END", "CONTEXT_MENU", "EXIT_MENU", "EQ_SETTINGS"});
  }

  // Runs the Play action of the shared item `msgid` for `book` on a thread of its own.
  cEditorThread<bool> play(const char* msgid, cFakeBookReader& book)
  {
    MenuElement* item = book_menu_item(msgid);
    EXPECT_NE(item, nullptr) << msgid;
    return cEditorThread<bool>(m_keys, [item, &book] {
      return item != nullptr && item->m_onPressPlayButton(item->m_context, static_cast<cBookReader*>(&book));
    });
  }

  // Enters one minute in the running time editor and confirms it.
  void enterOneMinute()
  {
    ASSERT_TRUE(heard("HOUR_3"));
    key(kRight);
    ASSERT_TRUE(heard("MIN_3"));
    key(kUp);
    ASSERT_TRUE(heard("MIN_1"));
    key(kPlay);
  }
};

TEST_F(BookMenuItems, BookmarkAndLabelActionsAskFirstAndReportWhatTheReaderDid)
{
  const Ids willDelete = {"WILLBE", "silence", "DELETE_BOOKMARK", "BOOKMARK_GO", "NUMBER", "CONFIRM_PLEASE"};
  const Ids willCreate = {"WILLBE", "silence", "CREATE_VLABEL_BKM", "NUMBER", "CONFIRM_PLEASE"};
  const Ids willChange = {"WILLBE", "silence", "CHANGE_VLABEL", "BOOKMARK_GO", "NUMBER", "CONFIRM_PLEASE"};
  const Ids willDeleteLabel = {"WILLBE", "silence", "DEL_VLABEL", "BOOKMARK_GO", "NUMBER", "CONFIRM_PLEASE"};
  const Ids willDeleteAll = {"WILLBE", "silence", "DEL_ALL_BKMRKS", "silence", "CONFIRM_PLEASE"};
  const auto plus = [](Ids ids, const Ids& more) {
    ids.insert(ids.end(), more.begin(), more.end());
    return ids;
  };
  using Calls = std::vector<std::string>;
  const struct {
    const char* name;
    const char* msgid;
    bool recent;
    bool fails;       // the reader's operation fails
    uint16_t answer;  // 0: nothing is asked
    Ids said;
    Calls calls;
    bool staysOpen;
  } cases[] = {
      {"delete without a recent bookmark", "MSGID_DELETE_BOOKMARK", false, false, 0, {"BOOKMARK_NOT_SET"},
       {"recent"}, true},
      {"delete confirmed", "MSGID_DELETE_BOOKMARK", true, false, kPlay, plus(willDelete, {"DONE"}),
       {"recent", "say go", "delete last"}, false},
      {"delete confirmed with FuncPlay", "MSGID_DELETE_BOOKMARK", true, false, kFunction | kPlay,
       plus(willDelete, {"DONE"}), {"recent", "say go", "delete last"}, false},
      {"delete declined", "MSGID_DELETE_BOOKMARK", true, false, kStop, plus(willDelete, {"CANCELLED_1"}),
       {"recent", "say go"}, false},
      {"delete fails", "MSGID_DELETE_BOOKMARK", true, true, kPlay, willDelete,
       {"recent", "say go", "delete last"}, false},
      {"label created", "MSGID_CREATE_VLABEL", true, false, kPlay, willCreate, {"say", "record label"}, false},
      {"label without a recorder", "MSGID_CREATE_VLABEL", true, true, kPlay, plus(willCreate, {"signal 4"}),
       {"say", "record label"}, false},
      {"label declined", "MSGID_CREATE_VLABEL", true, false, kStop, plus(willCreate, {"CANCELLED_1"}), {"say"},
       false},
      {"label changed", "MSGID_CHANGE_VLABEL", true, false, kPlay, willChange, {"say go", "record label"}, false},
      {"label change without a recorder", "MSGID_CHANGE_VLABEL", true, true, kPlay,
       plus(willChange, {"signal 4"}), {"say go", "record label"}, false},
      {"label deleted", "MSGID_DEL_VLABEL", true, false, kPlay, plus(willDeleteLabel, {"DONE"}),
       {"say go", "delete label"}, false},
      {"label deletion fails", "MSGID_DEL_VLABEL", true, true, kPlay, plus(willDeleteLabel, {"signal 4"}),
       {"say go", "delete label"}, false},
      {"label deletion declined", "MSGID_DEL_VLABEL", true, false, kStop,
       plus(willDeleteLabel, {"CANCELLED_1"}), {"say go"}, false},
      {"all deleted", "MSGID_DEL_ALL_BKMRKS", true, false, kPlay, plus(willDeleteAll, {"DONE"}), {"delete all"},
       false},
      {"deleting all fails", "MSGID_DEL_ALL_BKMRKS", true, true, kPlay, willDeleteAll, {"delete all"}, false},
      {"deleting all declined", "MSGID_DEL_ALL_BKMRKS", true, false, kStop, plus(willDeleteAll, {"CANCELLED_1"}),
       Calls{}, false},
  };
  for (const auto& c : cases) {
    cFakeBookReader book;
    book.recent = c.recent;
    book.deleteLastResult = c.fails ? 0 : 1;
    book.deleteAllResult = c.fails ? 0 : 1;
    book.recordResult = !c.fails;
    book.deleteLabelResult = !c.fails;
    cEditorThread<bool> action = play(c.msgid, book);
    if (c.answer != 0) {
      ASSERT_TRUE(heard("CONFIRM_PLEASE")) << c.name;
      key(c.answer);
    }
    ASSERT_TRUE(action.returned()) << c.name;
    EXPECT_EQ(action.result(), c.staysOpen) << c.name;
    EXPECT_EQ(spoken(), c.said) << c.name;
    EXPECT_EQ(book.calls(), c.calls) << c.name;
  }
}

TEST_F(BookMenuItems, TheNumberJumpsReachTheReadersJumpOfTheirItem)
{
  const struct {
    const char* msgid;
    const char* call;
  } cases[] = {
      {"MSGID_JMP_BOOK_NUM", "book 7 0 1"},
      {"MSGID_JMP_FRAG_NUM", "fragment 7 1"},
      {"MSGID_JMP_BKM_NUM", "bookmark 7 7 1"},
  };
  for (const auto& c : cases) {
    cFakeBookReader book;
    cEditorThread<bool> action = play(c.msgid, book);
    ASSERT_TRUE(heard("DIGITS")) << c.msgid;
    key(kDown);
    key(kDown);
    key(kPlay);
    key(kStop);
    ASSERT_TRUE(heard("CONFIRM_PLEASE")) << c.msgid;
    key(kPlay);
    ASSERT_TRUE(action.returned()) << c.msgid;
    EXPECT_FALSE(action.result()) << c.msgid << ": the menu closes after the jump";
    EXPECT_EQ(book.calls(), std::vector<std::string>{c.call}) << c.msgid;
  }
}

TEST_F(BookMenuItems, TheTimeJumpsMoveByTheirKindOnceConfirmedAndCloseTheMenu)
{
  const struct {
    const char* msgid;
    uint16_t answer;
    std::vector<std::string> calls;
  } cases[] = {
      {"MSGID_JUMP_BY_TIME_BACKW", kPlay, {"position", "set position 40000 1"}},
      {"MSGID_JUMP_BY_TIME_FORW", kPlay, {"position", "set position 160000 1"}},
      {"MSGID_JUMP_BY_TIME_ABS_BEG", kPlay, {"position", "set position 60000 1"}},
      {"MSGID_JUMP_BY_TIME_ABS_END", kPlay, {"position", "set position 3925000 1"}},
      {"MSGID_JUMP_BY_TIME_FORW", kStop, {"position"}},
  };
  for (const auto& c : cases) {
    cFakeBookReader book;
    book.positionMs = 100500;
    book.totalMs = 4000000;
    cEditorThread<bool> action = play(c.msgid, book);
    enterOneMinute();
    ASSERT_TRUE(heard("CONFIRM_PLEASE")) << c.msgid;
    key(c.answer);
    ASSERT_TRUE(action.returned()) << c.msgid;
    EXPECT_FALSE(action.result()) << c.msgid;
    const Ids said = spoken();
    const auto willBe = std::find(said.begin(), said.end(), "WILLBE");
    ASSERT_GE(said.end() - willBe, 4) << c.msgid;
    EXPECT_EQ(Ids(willBe, willBe + 4), (Ids{"WILLBE", "silence", c.msgid + 6, "CONFIRM_PLEASE"})) << c.msgid;
    EXPECT_EQ(book.calls(), c.calls) << c.msgid;
  }
}

TEST_F(BookMenuItems, ATimeJumpThatCannotBeMadeKeepsTheMenuOpen)
{
  {
    cFakeBookReader book;
    book.hasPosition = false;
    cEditorThread<bool> action = play("MSGID_JUMP_BY_TIME_FORW", book);
    ASSERT_TRUE(action.returned());
    EXPECT_TRUE(action.result());
    EXPECT_EQ(spoken(), Ids{"ERROR"}) << "a book without a length";
    EXPECT_EQ(book.calls(), std::vector<std::string>{"position"});
  }
  {
    cFakeBookReader book;
    book.positionMs = 90000;
    book.totalMs = 100000;
    EXPECT_EQ(nav_jump_by_time(&book, eTimeJumpForward), 0) << "the last 15 s are refused at once";
    EXPECT_EQ(book.calls(), std::vector<std::string>{"position"});
  }
  cFakeBookReader book;
  book.totalMs = 100000;
  cEditorThread<int> jump(m_keys, [&book] { return nav_jump_by_time(&book, eTimeJumpFromStart); });
  ASSERT_TRUE(heard("HOUR_3"));
  key(kStop);
  ASSERT_TRUE(jump.returned());
  EXPECT_EQ(jump.result(), 0) << "the editor left without a value";
  EXPECT_EQ(book.calls(), std::vector<std::string>{"position"});
}

TEST_F(BookMenuItems, TheEqualiserItemStepsTheStoredPresetAsTheSettingsMenuDoes)
{
  MenuElement* item = book_menu_item("MSGID_EQ_SETTINGS");
  const MenuElement* settingsItem = settings_menu_item("MSGID_EQ_SETTINGS");
  ASSERT_NE(item, nullptr);
  ASSERT_NE(settingsItem, nullptr);
  EXPECT_EQ(item->m_type, eMenuList);
  cSettingsRuntime* settings = cSettingsRuntime::getInstance(true);
  settings->setInt("eq_preset", 0, false);
  item->m_onDown(item->m_context, nullptr);
  EXPECT_EQ(settings->getInt("eq_preset", -1), kEqPresetCount - 1) << "down from off wraps to the last preset";
  settingsItem->m_onUp(settingsItem->m_context, nullptr);
  item->m_onUp(item->m_context, nullptr);
  EXPECT_EQ(settings->getInt("eq_preset", -1), 1);
  EXPECT_EQ(book_menu_item("MSGID_MAIN_MENU"), nullptr);
  EXPECT_EQ(book_menu_item(nullptr), nullptr);
}

TEST_F(BookMenuItems, AMenuOfSharedItemsRunsForTheReaderWithItsHelpId)
{
  std::mutex lock;
  std::vector<std::string> helpAsked;
  MenuHooks hooks;
  hooks.playLoudHelp = [&](const char* helpId) {
    std::lock_guard<std::mutex> guard(lock);
    helpAsked.push_back(helpId != nullptr ? helpId : "null");
  };
  const MenuHooks before = menu_hooks_install(hooks);

  cFakeBookReader book;
  const std::vector<MenuElement*> items = {book_menu_item("MSGID_DEL_ALL_BKMRKS"), book_menu_item("MSGID_NOPE"),
                                           book_menu_item("MSGID_JUMP_BY_TIME_FORW")};
  {
    cEditorThread<int> menu(m_keys, [&] { return book_menu_run(items, &book, "HLPID_PLAYER_MODE_EXTERNAL"); });
    ASSERT_TRUE(heard("CONTEXT_MENU"));
    ASSERT_TRUE(heard("DEL_ALL_BKMRKS"));
    key(kUp);
    ASSERT_TRUE(heard("JUMP_BY_TIME_FORW")) << "the missing item is left out";
    key(kFunction | KBD_BIT_JUMP_CANCEL);  // ContextHelp
    ASSERT_TRUE(scripted_wait_until([&] {
      std::lock_guard<std::mutex> guard(lock);
      return !helpAsked.empty();
    }));
    key(kUp);
    ASSERT_TRUE(heard("DEL_ALL_BKMRKS"));
    key(kPlay);
    ASSERT_TRUE(heard("CONFIRM_PLEASE"));
    key(kPlay);
    ASSERT_TRUE(heard("EXIT_MENU")) << "the action closes the menu";
    ASSERT_TRUE(menu.returned());
    EXPECT_EQ(menu.result(), 0);
  }
  EXPECT_EQ(book.calls(), std::vector<std::string>{"delete all"});
  EXPECT_EQ(helpAsked, std::vector<std::string>{"HLPID_PLAYER_MODE_EXTERNAL"});
  EXPECT_TRUE(m_log.contains("book_menu_run: 1 missing items left out"));

  cEditorThread<int> menu(m_keys, [&] { return book_menu_run(items, &book, "HLPID_PLAYER_MODE_EXTERNAL"); });
  ASSERT_TRUE(heard("DEL_ALL_BKMRKS"));
  key(kLeft);
  ASSERT_TRUE(menu.returned());
  EXPECT_EQ(menu.result(), 1);
  menu_hooks_install(before);
}

}  // namespace
