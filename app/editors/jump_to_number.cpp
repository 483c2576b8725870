/*
 * Checks the reader and the context, takes a number from the digit editor, speaks it back with its
 * target and, once confirmed, hands it to one of the reader's three jumps. The returned flag tells
 * the menu whether to stay open, so the jump's success is inverted at the end.
 */
#include "app/editors/jump_to_number.h"

#include "app/editors/stredit.h"
#include "app/log/sdlog.h"
#include "app/menus/confirm.h"
#include "sound/messages/aloud.h"
#include "sound/messages/aloud_quantities.h"
#include "sound/messages/playmsg.h"
#include "sound/numbers/gender.h"
#include "sound/signals/signals.h"

namespace {

constexpr int kGoBookmarkByNumber = 7;

enum eJumpContext { eJumpBook = 0, eJumpFragment = 1, eJumpBookmark = 2 };

// Indexed by eJumpContext, so the order must match the enum.
const char* const kJumpMessages[] = {"MSGID_JMP_BOOK_NUM", "MSGID_JMP_FRAG_NUM", "MSGID_JMP_BKM_NUM"};

// Whether the reader went there; the menu stays open after a failed jump.
bool jump(cNumberJumpTarget& book, int kind, unsigned number)
{
  // The editor accepts at most 8 digits, so the largest number, 99999999, fits an int.
  const int n = static_cast<int>(number);
  switch (kind) {
  case eJumpBook:
    return book.goBookNumber(n, 0, true) > 0;
  case eJumpFragment:
    return book.goFragmentNumber(n, true);
  default:
    return book.goBookmark(kGoBookmarkByNumber, static_cast<int64_t>(number), true) != 0;
  }
}

}  // namespace

bool menuJumpToNumber(int context, void* book)
{
  const int kind = context & ~JUMP_CONTEXT_IGNORED_BITS;
  auto* target = static_cast<cNumberJumpTarget*>(book);
  if (!target || kind < eJumpBook || kind > eJumpBookmark) {
    sdlog_error("%s: no reader or unknown context 0x%8.8x", "menuJumpToNumber", static_cast<unsigned>(context));
    BeepSignal(eSignalError);
    return true;
  }
  // A typed 0 cannot be told from an empty entry and ends the same way.
  const unsigned number = stredit_number();
  if (number == 0) {
    SayMessageOrSignal("MSGID_EMPTY_INPUT", true);
    return false;
  }
  AloudWillBe(kJumpMessages[kind]);
  AloudNumber(static_cast<int>(number), eGenderMasculine);
  SayMessageOrSignal("MSGID_CONFIRM_PLEASE", true);
  if (!WaitConfirm()) return true;
  return !jump(*target, kind, number);
}
