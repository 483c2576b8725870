// The volume keys and the speech-speed combinations act here and never reach the mailbox.
#include "app/hooks/sound_hooks.h"
#include "app/keyboard/cKeyWorker.h"
#include "app/keyboard/kbd.h"
#include "app/keyboard/kbd_state.h"
#include "app/keyboard/keyboard_hooks.h"

namespace {

constexpr unsigned kVolumeAfterReset = 15;
constexpr unsigned kHighestKeyVolume = 23;

// The volume the next step starts from: the one still on its way to the codec, if any.
unsigned currentVolume()
{
  const int pending = cKeyWorker::getInstance().pendingVolume();
  if (pending >= 0) return static_cast<unsigned>(pending);
  return keyboard_hook_or(keyboard_hooks().currentVolume, kVolumeAfterReset);
}

// One step of the volume; false when it is refused at its limit.
bool stepVolume(int delta)
{
  const unsigned volume = currentVolume();
  if (delta < 0 && volume == 0) return false;
  if (delta > 0 && volume >= kHighestKeyVolume) return false;
  cKeyWorker::getInstance().postVolume(volume + delta);
  return true;
}

void speedKey(int delta)
{
  keyboard_hook_call(keyboard_hooks().speedKey, delta);
}

// Locked keyboard: a volume key only says so, once per press.
void handleLockedVolumeKeys(sKbdState& state)
{
  if (!(state.heldWord.load() & (KBD_BIT_MINUS | KBD_BIT_PLUS))) return;
  sound_hook_say("MSGID_KEYBOARD_BLOCKED", false);
  state.heldWord.store(0);
}

}  // namespace

bool kbd_handle_volume_keys()
{
  sKbdState& state = kbd_state();
  if (g_kbd_locked.load()) {
    handleLockedVolumeKeys(state);
    return false;
  }

  bool refused = false;
  switch (state.heldWord.load()) {
    case 0:
      state.volumeResetDone = false;
      state.speedStepDone = 0;
      state.speedResetDone = false;
      break;
    case KBD_BIT_MINUS:
      if (!state.volumeResetDone && state.volumeDivider == 0) refused = !stepVolume(-1);
      break;
    case KBD_BIT_PLUS:
      if (!state.volumeResetDone && state.volumeDivider == 0) refused = !stepVolume(+1);
      break;
    case KBD_WORD_VOLUME_RESET:
      cKeyWorker::getInstance().postVolume(kVolumeAfterReset);
      state.volumeDivider = 0;
      state.volumeResetDone = true;
      break;
    case KBD_WORD_SPEED_DOWN:
      if (state.speedStepDone != -1 && !state.speedResetDone) {
        speedKey(-1);
        state.speedStepDone = -1;
      }
      break;
    case KBD_WORD_SPEED_UP:
      if (state.speedStepDone != 1 && !state.speedResetDone) {
        speedKey(+1);
        state.speedStepDone = 1;
      }
      break;
    case KBD_WORD_SPEED_RESET:
      if (!state.speedResetDone) {
        speedKey(0);
        state.speedResetDone = true;
      }
      break;
    default:
      state.speedStepDone = 0;
      break;
  }
  if (refused) sound_hook_signal(kSoundHookErrorSignal);
  return refused;
}
