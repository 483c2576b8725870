// The background book download lives above the application core; the main cycle, the way into
// sleep, the network menu and the service actions reach it through this slot, which the
// download fills at start-up. Without it every call does nothing (and the queries give false
// and null).
#pragma once

#include "app/hooks/cHookSlot.h"

#include <functional>

class SoundLoopThread;

struct BookDownloadHooks {
  // Stops a running download and frees its downloaders; skipRebuild: the queue is not
  // rebuilt afterwards.
  std::function<void(bool skipRebuild)> stop;
  // Starts the download when something is to be fetched; true while it runs.
  std::function<bool()> start;
  // One step of a running download; never waits.
  std::function<void()> poll;
  std::function<bool()> active;
  // Speaks loaded size, percentage and rest of a running download.
  std::function<void()> sayProgress;
  // The running download's progress sound loop; null while none runs.
  std::function<SoundLoopThread*()> progressSound;
};

// The slot the background download installs itself in.
cHookSlot<BookDownloadHooks>& book_download_hooks();

// The calls of the main cycle and the others; each runs on the main thread.
void downloadingBooksStop(bool skipRebuild);
bool downloadingBooksStart();
void downloadingBooksPoll();
bool downloadingBooksActive();
void downloadingBooksSayProgress();
SoundLoopThread* downloadingBooksProgressSound();
