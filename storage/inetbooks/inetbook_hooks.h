// Upward call of the internet book storage to the web client, which lives in a higher
// subsystem and installs it at start-up. Without it a book's title recording is not fetched.
#pragma once

#include "app/hooks/cHookSlot.h"

#include <functional>
#include <string>

struct InetBookHooks {
  // Downloads the URL into the Windows-1251 device path without progress, Stop breaking it
  // off: 1 fetched; else the failure has been said and no file is left, 0 for a failed (or
  // stalled, or cut) transfer, -1 when Stop broke it off.
  std::function<int(const std::string& url, const std::string& devicePath)> getWebFile;
};

// The slot of the hooks: install() at start-up, get() for a copy.
cHookSlot<InetBookHooks>& inetbook_hooks();
