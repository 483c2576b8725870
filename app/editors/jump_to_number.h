// The book menus' jump by number: the user enters a number, confirms it, and the book reader
// goes to the book, fragment or bookmark of that number.
#pragma once

#include <cstdint>

// The three jumps of a book reader that the menu action calls; book readers implement it and
// hand themselves to the menu as this interface.
class cNumberJumpTarget {
public:
  virtual ~cNumberJumpTarget() = default;
  // Opens book `n` of the medium (its last fragment when `last`); above 0 on success.
  virtual int goBookNumber(int n, int last, bool push) = 0;
  // Goes to fragment `n` of the open book; true on success.
  virtual bool goFragmentNumber(int n, bool push) = 0;
  // Moves to a bookmark (mode 7: the bookmark numbered `number`); not 0 on success.
  virtual int goBookmark(int mode, int64_t number, bool push) = 0;
};

// The menu context bits that the jump ignores.
constexpr int JUMP_CONTEXT_IGNORED_BITS = 0x2000 | 0x4000 | 0x8000 | 0x10000;

// Play action of the items "MSGID_JMP_BOOK_NUM" (context 0), "MSGID_JMP_FRAG_NUM" (1) and
// "MSGID_JMP_BKM_NUM" (2); `book` is the reader as a cNumberJumpTarget*. False (the menu
// closes) after a successful jump and after an empty entry; true to stay in the menu.
bool menuJumpToNumber(int context, void* book);
