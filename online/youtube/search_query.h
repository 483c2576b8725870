// What the search and result nodes of the online services share: asking the user for a query
// (typed or spoken), the hint a search entry speaks, and the context menu of a result node
// (its save entry, then the equaliser entry).
#pragma once

#include "app/menus/MenuElement.h"

#include <string>

class VoiceMenuNode;

// Asks for a query: typed with the text editor on the Cyrillic grid (`keyboard`, at most 255
// characters) or spoken and recognised. A non-empty query is announced ("MSGID_SEARCH" and the
// query); an empty one is not, and the caller decides what follows. Returns UTF-8. Each call
// asks afresh.
std::string readSearchQuery(bool keyboard);

// `address` with the query that readSearchQuery asked for as "?q=", or empty when the user said
// nothing. The query is logged under `logTag` in Windows-1251.
std::string searchUrl(const std::string& address, bool keyboard, const std::string& logTag);

// The execute of a search entry: the title (Windows-1251), then "MSGID_TEXT_SEARCH_HINT" for a
// typed search or "MSGID_VOICE_SEARCH_HINT" for a spoken one.
void saySearchHint(const std::string& title1251, bool keyboard);

// The save entry of a result node's context menu: Play runs `save` with the node as object.
// The handler should return false, so that the menu closes after the save whatever it gave.
MenuElement makeResultSaveItem(const char* msgid, MenuPlayFn save);

// The answers of PlayFileOrUrl that every online track's play loop meets alike: the end of the
// play (spoken), the jump to the beginning of `position` and `node`'s context menu. False when
// the play ended.
bool resultPlayGoesOn(int result, int& position, VoiceMenuNode* node);

// Runs a result node's context menu: `saveItem`, then the equaliser entry, with the help
// "HLPID_INTERNET_MODE"; returns when the menu closed. The node is the handlers' object.
void runResultContextMenu(MenuElement& saveItem, VoiceMenuNode* node);
