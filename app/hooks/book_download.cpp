#include "app/hooks/book_download.h"

cHookSlot<BookDownloadHooks>& book_download_hooks()
{
  static cHookSlot<BookDownloadHooks> slot;
  return slot;
}

void downloadingBooksStop(bool skipRebuild)
{
  if (const auto stop = book_download_hooks().get().stop) stop(skipRebuild);
}
