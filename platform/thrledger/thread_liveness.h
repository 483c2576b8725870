// Whether a thread of this process still runs, told by the kernel: a thread id is only the
// same thread while its start time is the same, since ids are reused after a thread ends.
#pragma once

#include "platform/wince/wintypes.h"

#include <cstdint>

// The kernel's id of the calling thread.
DWORD thread_current_id();

// The start time (clock ticks since boot) of a running thread of this process; 0 when no
// such thread runs. Async-signal-safe.
uint64_t thread_start_time(DWORD threadId);
