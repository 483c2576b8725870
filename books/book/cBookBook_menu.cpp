// The talking-book mode's context menu: the offline request of an internet book and its
// cancelling, the copy to the external card, the removal of the book, and the book menus'
// shared jumps and bookmark items.
#include "books/book/cBookBook.h"

#include "app/modes/book_menu_items.h"
#include "app/win32any/file_io.h"
#include "sound/messages/aloud.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace {

constexpr const char* kHelpId = "HLPID_TALKING_BOOK_MODE";

// A menu action's result: true keeps the menu open.
constexpr bool kKeepOpen = true;
constexpr bool kClose = false;

// The menu hands its object back as a void pointer made from cBookReader*, so it must return to
// that same type before the downcast. Casting straight to cBookBook* could give a wrong address. A
// reader of another kind, or a null object, gives null, which each action checks.
cBookBook* readerOf(void* object) { return dynamic_cast<cBookBook*>(static_cast<cBookReader*>(object)); }

uint32_t menuLocationId() { return static_cast<uint32_t>(cBookBook::location()->id_); }

// Success is spoken only for result 1, but the menu closes whatever the result was.
bool makeOfflineAction(int, void* object)
{
  cBookBook* book = readerOf(object);
  if (!book) return kKeepOpen;
  if (book->MakeInternetBookOffline(menuLocationId()) == 1) AloudDone();
  // Clearing the flag is enough: loadInternetList asks the storage for the ids again the next time
  // this list is needed.
  book->internetList(eInetListOffline).loaded = false;
  return kClose;
}

bool cancelOfflineAction(int, void* object)
{
  cBookBook* book = readerOf(object);
  if (!book) return kKeepOpen;
  dbInternetBookStorage::getInstance()->iBook_markPersistent(menuLocationId(), false);
  book->internetList(eInetListOffline).loaded = false;
  AloudDone();
  return kClose;
}

// Only result 1 keeps the menu open; a missing reader or any other result closes it.
bool copyAction(int, void* object)
{
  cBookBook* book = readerOf(object);
  return book && book->CopyToExternalCard() == 1;
}

// After a removal the cached ids of all three lists are dropped, because the same book can stand
// in more than one of them.
bool removeInternetBookAction(int, void* object)
{
  cBookBook* book = readerOf(object);
  if (!book || book->RemoveThisInternetBook() != 1) return kClose;
  for (const int kind : {eInetListAll, eInetListOffline, eInetListDownloaded}) book->internetList(kind).loaded = false;
  return kKeepOpen;
}

bool removeCardBookAction(int, void* object)
{
  if (cBookBook* book = readerOf(object)) book->RemoveFromExternalCard();
  return kClose;
}

// Fills in only the message, the play function and the help id; the other fields of the element
// stay null or 0.
MenuElement action(const char* msgid, MenuPlayFn play)
{
  return MenuElement(nullptr, eMenuAction, msgid, nullptr, 0, nullptr, nullptr, nullptr, nullptr, play, nullptr,
                     nullptr, kHelpId, 0);
}

// The reader's own items; the menus point at them, so they live until exit.
MenuElement g_makeOffline = action("MSGID_BOOK_MAKE_OFFLINE", makeOfflineAction);
MenuElement g_cancelOffline = action("MSGID_BOOK_DEL_OFFLINE", cancelOfflineAction);
MenuElement g_copy = action("MSGID_BOOK_COPY_TO_EXT", copyAction);
MenuElement g_removeInternetBook = action("MSGID_BOOK_REMOVING", removeInternetBookAction);
MenuElement g_removeCardBook = action("MSGID_BOOK_REMOVING", removeCardBookAction);

// Appends the shared items in the order given, so the order of the ids is the order within the
// menu.
void addShared(std::vector<MenuElement*>& items, std::initializer_list<const char*> ids)
{
  for (const char* id : ids) items.push_back(book_menu_item(id));
}

// A voice label is offered for change only when its recording is there.
bool hasVoiceLabel(cBkmBook& bookmarks)
{
  const std::string path = bookmarks.currentVoiceLabelPath();
  if (path.empty()) return false;
  // A non-empty path does not prove that a recording exists: a missing file answers
  // INVALID_FILE_ATTRIBUTES, and a directory of that name does not count either.
  const DWORD attributes = win_get_file_attributes_a(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

// Builds the item list anew for each call, from the kind of book, the navigation mode and what the
// storage allows. False means that there was no book or that book_menu_run returned 0.
bool cBookBook::bookMenu(bool recent)
{
  const bool internet = isInternetBook();
  // An internet book is known by its id, a card book by its file path, so each kind has its own
  // test for "nothing open".
  if (internet ? location()->id_ == 0 : bookfile_.empty()) {
    sayNoBooks();
    return false;
  }

  std::vector<MenuElement*> items;
  if (internet) {
    dbInternetBookStorage* storage = dbInternetBookStorage::getInstance();
    const uint32_t id = menuLocationId();
    // At most one of the two offline items appears, and neither does when the storage permits
    // neither change.
    if (storage->iBook_canMarkPersistent(id))
      items.push_back(&g_makeOffline);
    else if (storage->iBook_canUnmarkPersistent(id))
      items.push_back(&g_cancelOffline);
    if (storage->iBook_isCompletelyDownloaded(id)) items.push_back(&g_copy);
    items.push_back(&g_removeInternetBook);
    addShared(items, {"MSGID_JMP_BKM_NUM", "MSGID_JMP_FRAG_NUM", "MSGID_JMP_BOOK_NUM"});
  } else {
    items.push_back(&g_removeCardBook);
    addShared(items, {"MSGID_JMP_BOOK_NUM", "MSGID_JMP_FRAG_NUM", "MSGID_JMP_BKM_NUM"});
  }
  // Jumps by time are offered only outside navigation mode.
  if (!nav_mode_) {
    addShared(items, {"MSGID_JUMP_BY_TIME_ABS_END", "MSGID_JUMP_BY_TIME_ABS_BEG", "MSGID_JUMP_BY_TIME_FORW",
                      "MSGID_JUMP_BY_TIME_BACKW"});
  }
  addShared(items, {"MSGID_DEL_ALL_BKMRKS"});
  if (recent && !nav_mode_) {
    addShared(items, {"MSGID_DELETE_BOOKMARK"});
    if (hasVoiceLabel(bookmarks_))
      addShared(items, {"MSGID_CHANGE_VLABEL", "MSGID_DEL_VLABEL"});
    else
      addShared(items, {"MSGID_CREATE_VLABEL"});
  }
  // The pointer must be passed as cBookReader*, the type readerOf casts back to.
  return book_menu_run(items, static_cast<cBookReader*>(this), kHelpId) != 0;
}
