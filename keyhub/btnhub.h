// btnhub: the key-event hub. The keyboard layer publishes every scan-code word here, and code
// that must react to keys while busy (speech breaking off, speed keys, playback, waits)
// subscribes to the words it wants, then polls its queue, waits on its id or suspends itself.
// Every call takes one named lock; a call that finds it abandoned by a thread that ended
// holding it fails as a failed lock wait does (and gives the lock back), so only it is lost.
#pragma once

#include "platform/wince/wintypes.h"

#if defined(__GNUC__)
#define BTNHUB_EXPORT __attribute__((visibility("default")))
#else
#define BTNHUB_EXPORT
#endif

extern "C" {

// Called on the publishing thread with the hub's lock held, so it must return quickly and must
// not subscribe or unsubscribe; it may poll or suspend (the lock is re-entrant).
typedef void (*BtnhubCallback)(int code, void* user);

// Subscribes the calling thread to the codes of the zero-terminated list (0 itself never
// matches). Returns the id: a manual-reset event, signalled while codes are queued, that
// WaitForSingleObject/WaitForMultipleObjects accept. 0 when the lock or the event fails. The
// subscription ends with btnhub_unsubscribe or with the end of the calling thread.
BTNHUB_EXPORT HANDLE btnhub_subscribe(const int* codes, BtnhubCallback callback, void* user);

// Ends the subscription and closes its id; 0 for id 0, otherwise non-zero (callers ignore it).
BTNHUB_EXPORT int btnhub_unsubscribe(HANDLE id);

// With flag non-zero, stops queueing codes for the subscriber until called with flag 0; codes
// published meanwhile are lost to it. Non-zero result, which callers ignore.
BTNHUB_EXPORT int btnhub_suspend(HANDLE id, int flag);

// The oldest queued code, 0 when none (or for an unknown id). With remove non-zero the code
// is taken and the id's event is reset once the queue is empty; with 0 it is only a peek.
BTNHUB_EXPORT int btnhub_poll(HANDLE id, int remove);

// Publishes a code to every subscriber listing it that is not suspended, in subscription
// order: queues it, sets the id's event and calls the callback. Non-zero result, ignored.
BTNHUB_EXPORT int btnhub_dispatch_scancode(int code);

}
