// What the units of the background download share: the one state and the fragments left for
// a later start.
#pragma once

#include "online/bookdownload/book_download.h"

#include <set>
#include <string>

namespace book_download {

DownloadState& state();

// Links of fragments that failed for good in a run (a 4xx answer, or kMaxTries incomplete
// transfers); the queue passes them over until a stop from outside (a key, the way into sleep,
// the network menu) gives them another chance, so a fragment gone from the server does not
// keep the device awake.
std::set<std::string>& leftForLater();

// "enable_downloading" is not 0.
bool downloadingEnabled();

// Stops without forgetting the fragments left for later; the poll's own way out.
void stopRun(bool skipRebuild);

// The network of setDownloadNetwork, with the program's members where none were given.
int networkConnect();
bool networkLinkUp();

}  // namespace book_download
