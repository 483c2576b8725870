/*
 * Forwards each download call to a copy of the installed hook. The copy runs after the slot's lock
 * is released, so a hook may itself use the slot without deadlock.
 */
#include "app/hooks/book_download.h"

cHookSlot<BookDownloadHooks>& book_download_hooks()
{
  // Built on first use, so installing during static initialisation finds it ready.
  static cHookSlot<BookDownloadHooks> slot;
  return slot;
}

void downloadingBooksStop(bool skipRebuild)
{
  if (const auto stop = book_download_hooks().get().stop) stop(skipRebuild);
}

bool downloadingBooksStart()
{
  const auto start = book_download_hooks().get().start;
  return start ? start() : false;
}

void downloadingBooksPoll()
{
  if (const auto poll = book_download_hooks().get().poll) poll();
}

bool downloadingBooksActive()
{
  const auto active = book_download_hooks().get().active;
  return active ? active() : false;
}

void downloadingBooksSayProgress()
{
  if (const auto sayProgress = book_download_hooks().get().sayProgress) sayProgress();
}

SoundLoopThread* downloadingBooksProgressSound()
{
  const auto progressSound = book_download_hooks().get().progressSound;
  return progressSound ? progressSound() : nullptr;
}
