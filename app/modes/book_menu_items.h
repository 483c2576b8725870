// The items that the context menus of the book readers share (bookmark and voice-label
// actions, jumps by number and by time, the equaliser), and the running of such a menu. Every
// handler is handed the reader as a cBookReader*.
#pragma once

#include "app/menus/MenuElement.h"

#include <vector>

class cBookReader;

// The shared element for an item's message id: "MSGID_DELETE_BOOKMARK", "MSGID_CREATE_VLABEL",
// "MSGID_CHANGE_VLABEL", "MSGID_DEL_VLABEL", "MSGID_DEL_ALL_BKMRKS", "MSGID_JMP_BOOK_NUM",
// "MSGID_JMP_FRAG_NUM", "MSGID_JMP_BKM_NUM", the four "MSGID_JUMP_BY_TIME_*" and
// "MSGID_EQ_SETTINGS"; null for any other id.
MenuElement* book_menu_item(const char* msgid);

// Runs a context menu of `items`, in that order, handing `reader` to every handler; the menu
// engine's result (non-zero when the user left the menu with JoystickLeft).
int book_menu_run(const std::vector<MenuElement*>& items, cBookReader* reader, const char* helpId);

// The jump by time of the book menus: kind 0 from the beginning, 1 from the end, 2 forwards,
// -1 backwards. 0 when the book has no length or the editor was left without a value.
int nav_jump_by_time(cBookReader* book, int kind);
