/*
 * Tests which pending keys interrupt a loop and what happens to the key in the mailbox. Each case
 * puts a key in with kbd_replace_pending_key, asks one of the break functions, and then reads
 * kbd_pending_key to see whether the key was kept or taken. The tables cross keys with loop kinds
 * 0 to 5.
 */
#include "app/keyboard/kbd.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What a key does to a loop of each kind 0..5, one letter per kind:
// B breaks and stays pending, X breaks and is taken, T is taken without a break,
// K is no break and stays pending.
struct sBreakRow {
  int key;
  // Indexed by the kind, so it needs six letters: in "TTTBTK" the B at index 3 means that only
  // kind 3 breaks.
  const char* kinds;
};

// The mailbox is set up afresh for each pair, because the call under test may take the key. For
// eScanNone "kept" holds with an empty mailbox, which is why its row is all K.
void checkRows(const sBreakRow* rows, size_t count, bool takeStop)
{
  for (size_t i = 0; i < count; ++i) {
    const sBreakRow& row = rows[i];
    for (int kind = 0; kind <= 5; ++kind) {
      kbd_init();
      kbd_replace_pending_key(row.key);
      const char expected = row.kinds[kind];
      const bool isBreak = kbd_is_break_key(row.key, kind, takeStop);
      const bool kept = kbd_pending_key() == row.key;
      EXPECT_EQ(isBreak, expected == 'B' || expected == 'X') << "key " << row.key << " kind " << kind;
      EXPECT_EQ(kept, expected == 'B' || expected == 'K') << "key " << row.key << " kind " << kind;
    }
  }
}

// The last column is K throughout: kind 5 neither breaks nor takes a key.
TEST(KbdIsBreakKey, EveryKeyOverEveryKind)
{
  const sBreakRow rows[] = {
      {eScanNone, "KKKKKK"},
      {eScanStop, "KBBBBK"},
      {eScanForceStop, "BBBBBK"},
      {eScanPlay, "TTTBTK"},
      {eScanJoystickLeft, "TTBBTK"},
      {eScanJoystickRight, "TTBBTK"},
      {eScanJoystickDown, "TTTTBK"},
      {eScanJoystickUp, "TTTTBK"},
      {eScanSleep, "TTTTBK"},
      {eScanContextMenu, "TTTTBK"},
      {eScanFuncJoystickLeft, "TTTTBK"},
      {eScanFuncForward, "TTTTBK"},
      {eScanJumpCancel, "TTTTTK"},
      {eScanJumpRepeat, "TTTTTK"},
      {eScanForward, "TTTTTK"},
      {eScanBackward, "TTTTTK"},
      {eScanContextHelp, "TTTTTK"},
      {eScanFuncPlay, "TTTTTK"},
      {eScanLock, "TTTTTK"},
      {eScanFuncJoystickDown, "TTTTTK"},
      {eScanFuncJoystickUp, "TTTTTK"},
      {eScanSetBookmark, "TTTTTK"},
      {eScanFuncSleep, "TTTTTK"},
      {eScanFuncBackward, "TTTTTK"},
      {eScanFourKeys, "TTTTTK"},
      {eScanKbdHelp, "TTTTTK"},
  };
  checkRows(rows, std::size(rows), false);
}

// In kind 0 Stop is taken without a break. The Play row equals the one in the test above, showing
// that takeStop leaves that key's handling alone.
TEST(KbdIsBreakKey, TakeStopTakesAPendingStopInEveryKindButFive)
{
  const sBreakRow rows[] = {
      {eScanStop, "TXXXXK"},
      {eScanPlay, "TTTBTK"},
  };
  checkRows(rows, std::size(rows), true);
}

// The steps share one mailbox, so their order matters: Stop must outlast the first two calls for
// the third to take it, and the last call then finds nothing pending.
TEST(KbdCheckBreak, ReadsThePendingKeyAndIsNeverABreakForKindZero)
{
  kbd_init();
  kbd_replace_pending_key(eScanStop);
  EXPECT_FALSE(kbd_check_break(0, true));
  EXPECT_EQ(kbd_pending_key(), eScanStop);
  EXPECT_TRUE(kbd_check_break(1, false));
  EXPECT_EQ(kbd_pending_key(), eScanStop);
  EXPECT_TRUE(kbd_check_break(1, true));
  EXPECT_EQ(kbd_pending_key(), eScanNone);
  EXPECT_FALSE(kbd_check_break(3, false));
}

TEST(KbdTakeStopKey, TakesOnlyStopAndPlayerEvents)
{
  const struct {
    int key;
    bool taken;
  } rows[] = {{eScanStop, true}, {eScanForceStop, true}, {eScanPlay, false}, {eScanNone, false}};
  for (const auto& row : rows) {
    kbd_init();
    kbd_replace_pending_key(row.key);
    EXPECT_EQ(kbd_take_stop_key(), row.taken) << row.key;
    EXPECT_EQ(kbd_pending_key(), row.taken ? eScanNone : row.key) << row.key;
  }
}

}  // namespace
