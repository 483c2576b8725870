/*
 * Supplies the actions that the book readers' context menus have in common and runs a menu
 * assembled from them. A reader looks up shared elements by message id and passes them to
 * book_menu_run, which hands the reader to the engine as an untyped object; small adapters turn it
 * back into a cBookReader and translate each handler's result into "stay" or "close". Actions that
 * change bookmarks or the position announce themselves and ask for confirmation first. The
 * elements are static and shared by all menus, so a change to one shows in every menu that uses
 * it.
 */
#include "app/modes/book_menu_items.h"

#include "app/editors/jump_to_number.h"
#include "app/editors/time_editor.h"
#include "app/log/sdlog.h"
#include "app/menus/confirm.h"
#include "app/menus/menu_engine.h"
#include "app/menus/settings_params.h"
#include "app/modes/book_reader.h"
#include "sound/messages/aloud.h"
#include "sound/messages/playmsg.h"
#include "sound/signals/signals.h"
#include "storage/kvradb/db_stored.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

// Results of the nav_ handlers that go through onPlay. nav_jump_by_time does not follow them: its
// non-zero result closes the menu.
constexpr int kKeepMenuOpen = 1;
constexpr int kCloseMenu = 0;

// The cast is valid only if the object given to the menu was a cBookReader pointer, as
// book_menu_run ensures by its parameter type.
cBookReader* reader(void* object) { return static_cast<cBookReader*>(object); }

// Without a recent bookmark the menu stays open, so the user can choose something else. Otherwise
// it closes, whether the deletion was confirmed or refused.
int nav_delete_bookmark(cBookReader* book)
{
  int64_t id = 0;
  if (!book->recentBookmarkId(&id)) {
    SayMessageOrSignal("MSGID_BOOKMARK_NOT_SET", true);
    return kKeepMenuOpen;
  }
  AloudWillBe("MSGID_DELETE_BOOKMARK");
  book->sayCurrentBookmark(true);
  if (AskConfirm() && book->deleteLastBookmark()) {
    // Waits for the storage before the action is announced as done.
    db_wait_stored_on_card("nav_delete_bookmark");
    AloudDone();
  }
  return kCloseMenu;
}

// Create and change differ only in what is said; a label that could not be recorded (no
// recorder in this build, or the recording failed) is reported by the error signal.
int record_voice_label_confirmed(cBookReader* book, const char* willBe, bool goWord)
{
  AloudWillBe(willBe);
  book->sayCurrentBookmark(goWord);
  // The error signal follows only a confirmed recording that failed; a refusal closes the menu
  // without it.
  if (AskConfirm() && !book->recordBookmarkVoiceLabel()) BeepSignal(eSignalError);
  return kCloseMenu;
}

int nav_create_voice_label(cBookReader* book)
{
  return record_voice_label_confirmed(book, "MSGID_CREATE_VLABEL_BKM", false);
}

int nav_change_voice_label(cBookReader* book)
{
  return record_voice_label_confirmed(book, "MSGID_CHANGE_VLABEL", true);
}

int nav_delete_voice_label(cBookReader* book)
{
  AloudWillBe("MSGID_DEL_VLABEL");
  book->sayCurrentBookmark(true);
  if (!AskConfirm()) return kCloseMenu;
  if (book->deleteBookmarkVoiceLabel())
    AloudDone();
  else
    BeepSignal(eSignalError);
  return kCloseMenu;
}

int nav_delete_all_bookmarks(cBookReader* book)
{
  if (AskConfirmWillBe("MSGID_DEL_ALL_BKMRKS") && book->deleteAllBookmarks()) AloudDone();
  return kCloseMenu;
}

// Backwards is the default, so any kind other than the three listed is announced as a backward
// jump.
const char* jump_by_time_message(int kind)
{
  switch (kind) {
  case eTimeJumpFromStart: return "MSGID_JUMP_BY_TIME_ABS_BEG";
  case eTimeJumpFromEnd: return "MSGID_JUMP_BY_TIME_ABS_END";
  case eTimeJumpForward: return "MSGID_JUMP_BY_TIME_FORW";
  default: return "MSGID_JUMP_BY_TIME_BACKW";
  }
}

// Taking the handler as a template argument makes a separate plain function for each one, which
// fits the element's callback pointer without storing extra state.
template <int (*Handler)(cBookReader*)>
bool onPlay(int, void* object)
{
  return Handler(reader(object)) != 0;
}

// The menu closes once the editor has run, so that playback resumes at once.
template <int Kind>
bool onPlayJumpByTime(int, void* object)
{
  // Inverts the result: 1, a value was entered, gives false and closes the menu; 0 gives true and
  // keeps it open.
  return nav_jump_by_time(reader(object), Kind) == 0;
}

// The number jump takes the reader as its jump interface, which is converted here from the
// reader the menu was handed.
bool onPlayJumpToNumber(int context, void* object)
{
  // The conversion must start from the real reader type, since the interface may lie at another
  // address within the object; casting the untyped pointer straight to the interface would skip
  // that adjustment.
  cNumberJumpTarget* target = reader(object);
  return menuJumpToNumber(context, target);
}

MenuElement action(const char* msgid, MenuPlayFn play, int context = 0)
{
  MenuElement element;
  element.m_type = eMenuAction;
  element.m_msg_on_select = msgid;
  element.m_context = context;
  element.m_onPressPlayButton = play;
  return element;
}

// The shared elements; the readers' menus point at them, so they live until exit.
std::array<MenuElement, 13>& shared_items()
{
  // Built on the first call. The array never grows, so pointers handed out by book_menu_item stay
  // valid. The contexts 0, 1 and 2 tell the shared number-jump callback whether to use books,
  // fragments or bookmarks.
  static std::array<MenuElement, 13> items = {
      action("MSGID_DELETE_BOOKMARK", onPlay<nav_delete_bookmark>),
      action("MSGID_CREATE_VLABEL", onPlay<nav_create_voice_label>),
      action("MSGID_CHANGE_VLABEL", onPlay<nav_change_voice_label>),
      action("MSGID_DEL_VLABEL", onPlay<nav_delete_voice_label>),
      action("MSGID_DEL_ALL_BKMRKS", onPlay<nav_delete_all_bookmarks>),
      action("MSGID_JMP_BOOK_NUM", onPlayJumpToNumber, 0),
      action("MSGID_JMP_FRAG_NUM", onPlayJumpToNumber, 1),
      action("MSGID_JMP_BKM_NUM", onPlayJumpToNumber, 2),
      action("MSGID_JUMP_BY_TIME_BACKW", onPlayJumpByTime<eTimeJumpBackward>),
      action("MSGID_JUMP_BY_TIME_FORW", onPlayJumpByTime<eTimeJumpForward>),
      action("MSGID_JUMP_BY_TIME_ABS_BEG", onPlayJumpByTime<eTimeJumpFromStart>),
      action("MSGID_JUMP_BY_TIME_ABS_END", onPlayJumpByTime<eTimeJumpFromEnd>),
      eq_settings_element(),
  };
  return items;
}

}  // namespace

MenuElement* book_menu_item(const char* msgid)
{
  if (msgid == nullptr) return nullptr;
  for (MenuElement& item : shared_items())
    if (std::strcmp(item.m_msg_on_select, msgid) == 0) return &item;
  return nullptr;
}

// Null entries are dropped, so results of book_menu_item can be passed unchecked. One left in
// would end the null-terminated child list early and hide the items after it.
int book_menu_run(const std::vector<MenuElement*>& items, cBookReader* reader, const char* helpId)
{
  std::vector<MenuElement*> children;
  for (MenuElement* item : items) {
    if (item != nullptr) children.push_back(item);
  }
  if (children.size() != items.size())
    sdlog_warning("%s: %zu missing items left out", "book_menu_run", items.size() - children.size());
  children.push_back(nullptr);
  // The root and its child array are locals, so they serve only for the duration of the EnterMenu
  // call.
  MenuElement root;
  root.m_type = eMenuSubmenu;
  root.m_children = children.data();
  return EnterMenu(&root, reader, true, helpId, false);
}

int nav_jump_by_time(cBookReader* book, int kind)
{
  int positionMs = 0;
  int durationMs = 0;
  if (!book->getAbsolutePlaypos(&positionMs, &durationMs)) {
    SayMessage("MSGID_ERROR", false);
    return 0;
  }
  // Starts as the current position in whole seconds, 125900 ms becoming 125, and is overwritten by
  // the editor with the target.
  int seconds = positionMs / 1000;
  if (!time_editor(&seconds, durationMs / 1000, kind)) return 0;
  AloudWillBe(jump_by_time_message(kind));
  if (AskConfirm()) book->setAbsolutePlaypos(seconds * 1000, 1);
  // Also returned when the confirmation was refused, so the menu closes then too.
  return 1;
}
