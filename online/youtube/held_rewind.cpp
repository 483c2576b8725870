/*
 * Maps keys and hold times to rewind directions and keeps the step of one hold: read starts it
 * over when nothing is held, landed advances it.
 */
#include "online/youtube/held_rewind.h"

#include "app/keyboard/kbd_codes.h"

namespace {

constexpr int kRewindSteps[] = {15000, 30000};
constexpr int kRewindStepCount = sizeof kRewindSteps / sizeof kRewindSteps[0];

}  // namespace

cHeldRewind::eAsk cHeldRewind::read(int key, int heldMs, bool& previewEnded)
{
  previewEnded = false;
  if (heldMs == 0) {
    previewEnded = m_previewing;
    reset();
  }
  // A pending key outranks the hold: Left with heldMs 500 still asks backward.
  if (key == eScanJoystickLeft) return eAskBackward;
  if (key == eScanJoystickRight) return eAskForward;
  if (heldMs != 0) return heldMs < 0 ? eAskBackward : eAskForward;
  return eAskNone;
}

int cHeldRewind::jumpMs() const
{
  return kRewindSteps[m_step];
}

void cHeldRewind::landed()
{
  if (m_step + 1 < kRewindStepCount) ++m_step;
  m_previewing = true;
}
