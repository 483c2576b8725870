/*
 * Turns counted presses into a signed distance and tells whether a rewind key is held and which
 * way. The caller owns the step index, which SumRewindSteps moves on, so the growth of the steps
 * lasts across calls until the caller clears it.
 */
#include "sound/player/rewind_steps.h"

#include "app/keyboard/kbd.h"

#include <cstdlib>

int GetRewindStepDistance(const int* table, unsigned count, const unsigned* index)
{
  if (!table || count == 0) return 0;
  unsigned at = *index < count ? *index : count - 1;
  for (;;) {
    // In {15000, 30000, 0} index 2 meets the zero and moves down to 30000.
    if (table[at] != 0) return table[at];
    if (at == 0) return 0;
    --at;
  }
}

bool RewindStepUsable(const int* table, unsigned count, unsigned index)
{
  return GetRewindStepDistance(table, count, &index) != 0;
}

int SumRewindSteps(const int* table, unsigned count, unsigned* index, int steps)
{
  const int sign = steps < 0 ? -1 : 1;
  int sum = 0;
  for (int i = 0; i < std::abs(steps); ++i) {
    sum += sign * GetRewindStepDistance(table, count, index);
    // The index may rest on the closing zero: three steps through that table from index 0 give
    // 15000 + 30000 + 30000 = 75000 and leave it at 2.
    if (*index + 1 < count) ++*index;
  }
  return sum;
}

int TakeRewindSteps(int contextType)
{
  if (contextType == 1) return kbd_take_count(2);
  if (contextType == 2) return kbd_take_count(1);
  return 0;
}

namespace {

uint16_t heldWithoutFunction()
{
  return static_cast<uint16_t>(kbd_held_word() & ~KBD_BIT_FUNCTION);
}

}  // namespace

bool RewindKeyHeld()
{
  const uint16_t word = heldWithoutFunction();
  // Comparing the whole word means that both directions together, or another key alongside, do not
  // count.
  return word == KBD_BIT_JOYSTICK_RIGHT || word == KBD_BIT_JOYSTICK_LEFT || kbd_get_rewind_ms() != 0;
}

int RewindKeyDirection()
{
  const uint16_t word = heldWithoutFunction();
  if (word == KBD_BIT_JOYSTICK_RIGHT) return 1;
  if (word == KBD_BIT_JOYSTICK_LEFT) return -1;
  const int ms = kbd_get_rewind_ms();
  return (ms > 0) - (ms < 0);
}
