// The background book download is stopped from the main cycle, the way into sleep, the network
// menu and the service actions; the download installs its stop here at start-up, and without
// it a stop has nothing to do.
#pragma once

#include "app/hooks/cHookSlot.h"

#include <functional>

struct BookDownloadHooks {
  // Stops a running download and frees its downloaders; skipRebuild: the queue is not
  // rebuilt afterwards.
  std::function<void(bool skipRebuild)> stop;
};

// The slot the background download installs itself in.
cHookSlot<BookDownloadHooks>& book_download_hooks();

// Stops a running background download; nothing when none is installed or runs.
void downloadingBooksStop(bool skipRebuild);
