// The DAISY mode's context menu: the book menus' shared items and the removal of the book.
#include "books/daisy/cBookDaisy.h"

#include "app/log/sdlog.h"
#include "app/menus/confirm.h"
#include "app/modes/book_menu_items.h"
#include "app/text/speakable_cp1251.h"
#include "app/win32any/io_errors.h"
#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"
#include "storage/media/cMedia.h"
#include "storage/win32any/cRecursiveDelete.h"
#include "storage/win32any/path_utils.h"

#include <exception>
#include <vector>

namespace {

constexpr const char* kHelpId = "HLPID_DAISY_MODE";

// Needs no reader object, so the static isRemovableBookFolder can walk a tree with a null caller
// word.
int entryFilter(const char* name, const char*, void*) { return cBookDaisy::isEntryFileName(name) ? 1 : 0; }

// An id for which book_menu_item returns null is left out, so the menu gets shorter and holds no
// null item.
std::vector<MenuElement*> sharedItems(std::initializer_list<const char*> ids)
{
  std::vector<MenuElement*> items;
  for (const char* id : ids) {
    if (MenuElement* item = book_menu_item(id)) items.push_back(item);
  }
  return items;
}

}  // namespace

// The object arrives as the cBookReader pointer that bookMenu passed. It must be cast back to that
// same type before dynamic_cast, because a void pointer keeps no type. An object of another reader
// is left alone and its mode goes on.
bool cBookDaisy::removeBookAction(int, void* object)
{
  auto* book = dynamic_cast<cBookDaisy*>(static_cast<cBookReader*>(object));
  if (!book) return true;
  book->removeBook();
  // A removed book ends the mode after the menu.
  return !book->book_removed_;
}

bool cBookDaisy::bookMenu(bool recent)
{
  // Static, because the menu takes a pointer to the item and each call reuses the same one.
  static MenuElement removing(nullptr, eMenuAction, "MSGID_BOOK_REMOVING", nullptr, 0, nullptr, nullptr, nullptr,
                              nullptr, removeBookAction, nullptr, nullptr, kHelpId, 0);
  std::vector<MenuElement*> items;
  if (recent && recentBookmarkHasLabel()) {
    items = sharedItems({"MSGID_DELETE_BOOKMARK", "MSGID_CHANGE_VLABEL", "MSGID_DEL_VLABEL"});
  } else if (recent) {
    items = sharedItems({"MSGID_DELETE_BOOKMARK", "MSGID_CREATE_VLABEL"});
  } else {
    items = sharedItems({"MSGID_EQ_SETTINGS"});
  }
  for (MenuElement* item : sharedItems({"MSGID_DEL_ALL_BKMRKS", "MSGID_JMP_BKM_NUM", "MSGID_JMP_BOOK_NUM",
                                        "MSGID_JUMP_BY_TIME_BACKW", "MSGID_JUMP_BY_TIME_FORW",
                                        "MSGID_JUMP_BY_TIME_ABS_BEG", "MSGID_JUMP_BY_TIME_ABS_END"})) {
    items.push_back(item);
  }
  items.push_back(&removing);
  // The cast fixes the pointer type that removeBookAction casts back from; change both together.
  return book_menu_run(items, static_cast<cBookReader*>(this), kHelpId) != 0;
}

void cBookDaisy::removeBook()
{
  cComplexPhrase phrase(0);
  phrase.appendMessage("MSGID_WILLBE");
  phrase.appendMessage("MSGID_BOOK_REMOVING");
  const std::string author = speakable_name_cp1251(_daisyHeader.author);
  if (!author.empty()) {
    phrase.appendMessage("MSGID_AUTHOR");
    phrase.appendText1251(author.c_str());
  }
  const std::string title = speakable_name_cp1251(_daisyHeader.title);
  if (!title.empty()) {
    phrase.appendMessage("MSGID_NAME");
    phrase.appendText1251(title.c_str());
  }
  phrase.appendPause();
  phrase.appendMessage("MSGID_CONFIRM_PLEASE");
  phrase.flush(2);
  // Only a result of 1 deletes; after any other answer the book stays open and untouched.
  if (WaitConfirm() == 1) deleteBookFolder();
}

// Walks the tree below the folder and accepts exactly one entry file: none gives false, and so
// does a second one. A folder with both an "ncc.html" and an ".opf" therefore counts as two and is
// refused. Paths are normalized before the comparison, so another spelling of the root is still
// recognised. An exception during the walk also means no.
bool cBookDaisy::isRemovableBookFolder(const std::string& folder, const std::string& mediumRoot)
{
  if (folder.empty() || path_normalize(folder) == path_normalize(mediumRoot)) return false;
  try {
    cSfDir tree(folder.c_str());
    cSfFile* entry = tree.getFirstFile(entryFilter, folderFilter, nullptr);
    return entry && !entry->GoForward(false, entryFilter, folderFilter, nullptr);
  } catch (const std::exception& e) {
    sdlog_error("%s raised exception %s", __func__, e.what());
    return false;
  }
}

bool cBookDaisy::deleteBookFolder()
{
  // Copied before clearBook forgets the open book, as the path is still needed for the deletion.
  const std::string folder = path_parent(navSource_);
  // The folder goes with everything in it, so it must hold this book alone.
  if (navSource_.empty() || !isRemovableBookFolder(folder, currentMedia().getRoot())) {
    sdlog_warning("%s: folder '%s' is not removed: it is a medium's root or holds other books", __func__,
                  folder.c_str());
    SayMessageOrSignal("MSGID_ERROR_DELETE_FOLDER", false);
    return false;
  }
  // The book is closed before its files are deleted, so no records of a deleted book stay loaded.
  clearBook();
  const bool deleted = cRecursiveDelete().Delete(folder, true, eIoReportAll);
  SayMessageOrSignal(deleted ? "MSGID_BOOK_REMOVED" : "MSGID_ERROR_DELETE_FOLDER", false);
  // Set even when the deletion failed, since the book is already closed by then; removeBookAction
  // reads it to end the mode. The return value alone tells whether the folder went.
  book_removed_ = true;
  return deleted;
}
