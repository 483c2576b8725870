/*
 * Speaks a prompt, then reads the raw key word in a loop until each tested key has been seen
 * alone. The mask object matches the word against the key table and gives the note to play. Only a
 * change of the word restarts the idle time, so a key held down does not.
 */
#include "connectivity/otk/otk_keyboard_test.h"

#include "app/keyboard/cPlayerEvents.h"
#include "app/keyboard/kbd.h"
#include "app/log/MyLoggerBase.h"
#include "platform/clock/clock.h"
#include "sound/messages/playmsg.h"
#include "sound/signals/tone_player.h"

#include <bit>
#include <cstdio>

namespace {

constexpr uint32_t kIdleLimitMs = 1200000;

struct sTestedKey {
  uint16_t bit;
  int note;
};

// The bits together make 0xBBDD, so adding or removing a key here needs kFullMask changed too, or
// the step never ends.
constexpr sTestedKey kTestedKeys[] = {
    {0x1, 19},   {0x4, 9},     {0x8, 7},     {0x10, 0},    {0x40, 11},   {0x80, 12},
    {0x100, 2},  {0x200, 4},   {0x800, 14},  {0x1000, 17}, {0x2000, 5},  {0x8000, 16},
};

}  // namespace

int cOtkKeyMask::press(uint16_t word)
{
  for (const sTestedKey& key : kTestedKeys) {
    // The whole word is compared: 0x1 and 0x4 held together give 0x5, which matches no entry.
    if (word != key.bit) continue;
    m_mask |= key.bit;
    return key.note;
  }
  return -1;
}

void otkKeyboardTest()
{
  SayTextUtf8("Нажмите все кнопки по очереди");
  cOtkKeyMask keys;
  uint16_t previous = 0;
  uint32_t changed = GetTickCount();
  while (!keys.complete()) {
    // The unsigned subtraction gives the right time even when the tick counter wraps.
    if (GetTickCount() - changed > kIdleLimitMs) {
      SayMessage("MSGID_SYSTEM_SHTDN", true);
      MyLoggerBase::instance().close();
      AskSystemShutdown();
      // Declined: another 20 minutes before asking again, not a question every key wait.
      changed = GetTickCount();
    }
    kbd_get_key(0, false);
    const uint16_t word = kbd_last_raw_word();
    if (word != previous) changed = GetTickCount();
    previous = word;
    const int note = keys.press(word);
    if (note < 0) continue;
    PlayNoteTone(note);
    std::fprintf(stderr, "%d (0x%8.8x)\r\n", std::countr_zero(word), static_cast<unsigned>(keys.mask()));
  }
}
