// The recording editor's items of the player's context menu: export, deletion, the selection
// and its edits, recording at the end or at the position, and undo. Every handler is handed
// the reader as a cBookReader* (a cBookMp3).
#pragma once

#include "app/menus/MenuElement.h"

// The editor's element for "MSGID_EXPORT_ONE", "MSGID_EXPORT_ALL", "MSGID_DEL_RECORD",
// "MSGID_DEL_ALL_RECS", "MSGID_REC_SEL_BEGIN", "MSGID_REC_SEL_END", "MSGID_REC_SEL_CANCEL",
// "MSGID_REC_SEL_DEL", "MSGID_REC_SEL_REPLACE", "MSGID_REC_EXTRACT_RANGE", "MSGID_REC_AT_END",
// "MSGID_REC_INSERT" or "MSGID_REC_EDIT_UNDO"; null for any other id.
MenuElement* recording_menu_item(const char* msgid);
