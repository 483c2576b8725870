// Semaphores: a count between 0 and a maximum; each wait that ends on one takes one count.
// Releasing beyond the maximum fails and leaves the count as it was, so a semaphore of
// maximum 1 works as a binary flag that a second release cannot overfill.
#pragma once

#include "platform/wince/wintypes.h"

// A new semaphore (0 <= initialCount <= maximumCount, maximumCount > 0, else null with
// ERROR_INVALID_PARAMETER), or the existing one of that name (ERROR_ALREADY_EXISTS; the
// counts given are ignored).
HANDLE CreateSemaphore(LPSECURITY_ATTRIBUTES attributes, LONG initialCount, LONG maximumCount, LPCWSTR name);

// Adds releaseCount (> 0) to the count and gives the count before it through previousCount
// (may be null). FALSE with ERROR_TOO_MANY_POSTS, count unchanged, when the sum would pass
// the maximum; ERROR_INVALID_PARAMETER for a count below 1.
BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount);
