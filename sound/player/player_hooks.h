// Upward calls of the playback object to the spoken manual, keyboard help and the Bluetooth
// remote, which live in higher subsystems and install these at start-up. Empty members: no
// manual or keyboard help is spoken, and no remote button is pending.
#pragma once

#include "app/hooks/cHookSlot.h"

#include <functional>

struct PlayerHooks {
  // Spoken manual: speaks the help text of a help id ("HLPID_...").
  std::function<void(const char* helpId)> playLoudHelp;
  // Keyboard help: runs keyboard help on the help-context stack.
  std::function<void()> runKeyboardHelp;
  // Bluetooth: takes the pending remote button of the headset as a character ('D', 'E' ...),
  // 255 when none.
  std::function<int()> remoteButton;
};

// The slot of the hooks: install() at start-up, get() for a copy.
cHookSlot<PlayerHooks>& player_hooks();
