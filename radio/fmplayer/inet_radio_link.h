// What the radio entry and the internet radio's context menu need of the internet radio
// (sub-function 3). The internet radio installs it at start-up; until it does, sub-function 3
// gives the error signal and goes back to the favourites, and the menu's items only speak or
// refuse.
#pragma once

#include "app/hooks/cHookSlot.h"

#include <cstdint>
#include <functional>

struct sInetRadioLink {
  // Adds the built-in stations once per run and loads the station of "fm_inet_idx".
  std::function<void()> prepare;
  // Runs sub-function 3 with the navigation flag (read and written back); results as the FM
  // player's.
  std::function<int(uint8_t* navFlag, bool announce)> play;
  // The current station's index, 0 when none is current.
  std::function<int()> stationIndex;
  // The current stream quality: 0 low, 1 middle, 2 high.
  std::function<int()> quality;
  // Speaks a quality.
  std::function<void(int quality)> sayQuality;
  // Switches to a quality; false when the station has no stream of it.
  std::function<bool(int quality)> selectQuality;
  // Removes the current station after confirmation; true when removed.
  std::function<bool()> removeStation;
};

// The slot the internet radio installs itself in.
cHookSlot<sInetRadioLink>& inet_radio_link();
