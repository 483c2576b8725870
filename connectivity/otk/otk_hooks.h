// Upward calls of the factory test to the radio, recorder and play-mode subsystems, which sit
// above connectivity. Start-up installs them; a step
// whose hook is empty logs it and fails, so an unwired test never passes silently.
#pragma once

#include "app/hooks/cHookSlot.h"

#include <functional>
#include <string>

struct OtkHooks {
  // Radio: scans the whole FM band and saves the stations; the number found.
  std::function<int()> scanFmBand;
  // Recorder: records the default input into the Windows-1251 device path until Stop (a mono
  // source for the microphone) at 320 kbit/s and 48000 Hz with the record key's continue
  // check; the recording result (0 recorded).
  std::function<int(const std::string& path, bool monoSource)> recordDefaultInput;
  // Play modes: runs the internet mode until the user leaves it.
  std::function<void()> runInternetMode;
};

// The installed hooks.
cHookSlot<OtkHooks>& otk_hooks();
