// Upward call of the internet book storage to the web client, which lives in a higher
// subsystem and installs it at start-up. Without it a book's title recording is not fetched.
#pragma once

#include "app/hooks/cHookSlot.h"

#include <functional>
#include <string>

struct InetBookHooks {
  // Downloads the URL into the Windows-1251 device path, silently and without key break;
  // the web client's result (non-zero on success).
  std::function<int(const std::string& url, const std::string& devicePath)> getWebFile;
};

// The slot of the hooks: install() at start-up, get() for a copy.
cHookSlot<InetBookHooks>& inetbook_hooks();
