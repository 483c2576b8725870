// Mutexes: owned by one thread at a time and recursive (the owner may take it again and must
// release it as often), optionally named. When the owner thread ends while holding it, the
// mutex is abandoned: the next wait that takes it reports WAIT_ABANDONED once, then waits
// report normally again.
#pragma once

#include "platform/wince/wintypes.h"

// A new mutex, owned by the calling thread when initialOwner is set, or the existing one of
// that name (ERROR_ALREADY_EXISTS; initialOwner is then ignored); null on failure.
HANDLE CreateMutex(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name);

// Gives up one level of the calling thread's ownership; FALSE with ERROR_NOT_OWNER when the
// thread does not own the mutex.
BOOL ReleaseMutex(HANDLE mutex);

// Abandons every mutex the calling thread still owns. Threads made by CreateThread call it
// when they end; other threads are covered by a thread-exit guard.
void wince_abandon_owned_mutexes();
