// The player's context menu: the recording editor for the device's own recordings (export
// and whole-folder deletion only on the internal card), the bookmark and equaliser items for
// every other file, and the jumps by time and by bookmark number for both.
#include "books/player/cBookMp3.h"

#include "app/modes/book_menu_items.h"
#include "books/player/recording_menu.h"
#include "radio/recorder/recorder.h"
#include "storage/media/cMedia.h"

#include <vector>

namespace {

// Turns the current file into a menu and runs it. menuItems takes editor entries from
// recording_menu_item and the others from book_menu_item, and the order of its append calls is the
// order of the list. bookMenu hands that list to book_menu_run with a help id. Both methods test
// IsDeviceRecording on the full path and then the medium's type, so a new kind of file has to be
// handled in both.
constexpr const char* kHelpInternal = "HLPID_PLAYER_MODE_INTERNAL";
constexpr const char* kHelpExternal = "HLPID_PLAYER_MODE_EXTERNAL";

void appendEditorItems(std::vector<MenuElement*>& items, std::initializer_list<const char*> msgids)
{
  for (const char* msgid : msgids) items.push_back(recording_menu_item(msgid));
}

void appendSharedItems(std::vector<MenuElement*>& items, std::initializer_list<const char*> msgids)
{
  for (const char* msgid : msgids) items.push_back(book_menu_item(msgid));
}

}  // namespace

std::vector<MenuElement*> cBookMp3::menuItems(bool recent)
{
  std::vector<MenuElement*> items;
  if (IsDeviceRecording(getFullPath())) {
    const bool internal = currentLocation()->m_media.getType() == eMediaTypeIntCard;
    if (internal) appendEditorItems(items, {"MSGID_EXPORT_ONE", "MSGID_EXPORT_ALL"});
    // Appended alone because its neighbours depend on the medium: a recording gets 18 items on the
    // internal card (4 + 9 + 5) and 15 elsewhere (1 + 9 + 5).
    appendEditorItems(items, {"MSGID_DEL_RECORD"});
    if (internal) appendEditorItems(items, {"MSGID_DEL_ALL_RECS"});
    appendEditorItems(items, {"MSGID_REC_SEL_BEGIN", "MSGID_REC_SEL_END", "MSGID_REC_SEL_CANCEL", "MSGID_REC_SEL_DEL",
                              "MSGID_REC_SEL_REPLACE", "MSGID_REC_EXTRACT_RANGE", "MSGID_REC_AT_END",
                              "MSGID_REC_INSERT", "MSGID_REC_EDIT_UNDO"});
    appendSharedItems(items, {"MSGID_EQ_SETTINGS", "MSGID_JUMP_BY_TIME_BACKW", "MSGID_JUMP_BY_TIME_FORW",
                              "MSGID_JMP_BKM_NUM", "MSGID_DEL_ALL_BKMRKS"});
  } else {
    appendSharedItems(items, {"MSGID_EQ_SETTINGS"});
    // `recent` matters only in this branch; a recording's list is the same with or without it.
    if (recent) appendSharedItems(items, {"MSGID_DELETE_BOOKMARK"});
    appendSharedItems(items, {"MSGID_DEL_ALL_BKMRKS"});
    appendEditorItems(items, {"MSGID_DEL_RECORD"});
    appendSharedItems(items, {"MSGID_JUMP_BY_TIME_BACKW", "MSGID_JUMP_BY_TIME_FORW", "MSGID_JMP_BKM_NUM"});
  }
  return items;
}

bool cBookMp3::bookMenu(bool recent)
{
  const char* helpId = kHelpExternal;
  // A recording outside the internal card gets a null help id, not the external text.
  if (IsDeviceRecording(getFullPath()))
    helpId = currentLocation()->m_media.getType() == eMediaTypeIntCard ? kHelpInternal : nullptr;
  return book_menu_run(menuItems(recent), static_cast<cBookReader*>(this), helpId) != 0;
}
