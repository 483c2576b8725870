// Queuing a stored internet book for offline use: what the talking-book reader's menu and the
// DAISY Online bookshelf both do, with or without a book open.
#pragma once

#include <cstdint>

// Checks the internal card for the fragments not cached yet (saying "MSGID_LOW_SPACE" when
// they do not fit), reserves their cache files and queues the book of database id `id` for the
// background download. 1 when queued, 0 for a missing book, no fragment or too little space.
int MakeInternetBookOffline(uint32_t id);
