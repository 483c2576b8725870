// Upward calls of the Bluetooth module's reflash preparation to the Bluetooth controller; it
// installs these at start-up. An empty member does nothing, so the preparation still runs its
// dialogue on a build without them.
#pragma once

#include "app/hooks/cHookSlot.h"

#include <functional>

struct ServiceHooks {
  // Stops the Bluetooth worker and sets the module up to be reflashed from outside.
  std::function<void()> btEnableReflash;
  // Starts the Bluetooth worker again after the reflash wait.
  std::function<void()> btStartWorker;
};

// The slot of the hooks: install() at start-up, get() for a copy.
cHookSlot<ServiceHooks>& service_hooks();
