// What the document reader asks of the hardware bridge, which lives in a higher subsystem and
// installs the answer at start-up. Without it the reader's navigator stamps build 0.
#pragma once

#include "app/hooks/cHookSlot.h"

#include <functional>

struct DocReadHooks {
  // The firmware build number (the checklist number of the board's version text).
  std::function<unsigned()> firmwareBuild;
};

// The slot of the hooks: install() at start-up, get() for a copy.
cHookSlot<DocReadHooks>& docread_hooks();

// The installed firmware build, 0 without hooks.
unsigned docread_firmware_build();
