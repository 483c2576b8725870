// The table of the device's six play modes: what each is called, which keyboard-help context
// it runs under, and which navigation-level setting a mode switch leaves behind for it.
#pragma once

// The play modes by their stored "play_mode" value.
enum ePlayMode {
  eModeTalkingBooks = 0,
  eModePlayer = 1,
  eModeRadio = 2,
  eModeTextFiles = 3,
  eModeDaisyBooks = 4,
  eModeInternet = 5,
};

// One row of the mode table; passBySetting is null for modes without a navigation level.
struct sPlayModeInfo {
  ePlayMode mode;
  const char* helpContext;
  const char* announcement;
  const char* passBySetting;
  int passByValue;
};

// The mode a stored value runs: below 0 is talking books, above 5 the internet mode.
ePlayMode play_mode_clamp(int value);

// The table row of a mode.
const sPlayModeInfo& play_mode_info(ePlayMode mode);

// The mode one step from `mode` in `direction` (-1 or +1), wrapping round 0..5.
ePlayMode play_mode_step(ePlayMode mode, int direction);

// The stored "play_mode", clamped.
ePlayMode play_mode_current();
