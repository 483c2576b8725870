// The context menu of the folder readers: the shared book-menu items, with the actions on the
// recent bookmark first while the bookmark window is open.
#include "books/folder/cBookMp3Doc.h"

#include "app/modes/book_menu_items.h"

#include <vector>

bool cBookMp3Doc::bookMenu(bool)
{
  std::vector<const char*> ids;
  int64_t recent = 0;
  if (recentBookmarkId(&recent)) {
    syncBookmarkPosition();
    ids.push_back("MSGID_DELETE_BOOKMARK");
    if (recentBookmarkHasLabel()) {
      ids.push_back("MSGID_CHANGE_VLABEL");
      ids.push_back("MSGID_DEL_VLABEL");
    } else {
      ids.push_back("MSGID_CREATE_VLABEL");
    }
  } else {
    ids.push_back("MSGID_EQ_SETTINGS");
  }
  for (const char* id : {"MSGID_DEL_ALL_BKMRKS", "MSGID_JMP_BKM_NUM", "MSGID_JMP_BOOK_NUM", "MSGID_JUMP_BY_TIME_BACKW",
                         "MSGID_JUMP_BY_TIME_FORW", "MSGID_JUMP_BY_TIME_ABS_BEG", "MSGID_JUMP_BY_TIME_ABS_END"})
    ids.push_back(id);

  std::vector<MenuElement*> items;
  for (const char* id : ids) items.push_back(book_menu_item(id));
  return book_menu_run(items, static_cast<cBookReader*>(this), "HLPID_PLAYER_MODE_EXTERNAL") != 0;
}
