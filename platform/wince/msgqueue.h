// Point-to-point message queues: whole messages of up to a fixed size, first in first out.
// A handle is either a reader or a writer; the reader and writer handles of one named queue
// meet by the name. A reader handle is signalled while messages are queued, a writer handle
// while there is room. Unless the queue allows it to be broken, reading when no writer is
// left (and nothing is queued), or writing when no reader is left, fails.
#pragma once

#include "platform/wince/wintypes.h"

#include <functional>

struct MSGQUEUEOPTIONS {
  DWORD dwSize;         // sizeof(MSGQUEUEOPTIONS)
  DWORD dwFlags;        // MSGQUEUE_NOPRECOMMIT, MSGQUEUE_ALLOW_BROKEN
  DWORD dwMaxMessages;  // 0: no limit
  DWORD cbMaxMessage;   // largest message in bytes, above 0
  BOOL bReadAccess;     // TRUE for a reader handle, FALSE for a writer handle
};
using LPMSGQUEUEOPTIONS = MSGQUEUEOPTIONS*;

constexpr DWORD MSGQUEUE_NOPRECOMMIT = 0x1;
constexpr DWORD MSGQUEUE_ALLOW_BROKEN = 0x2;
constexpr DWORD MSGQUEUE_MSGALERT = 0x1;

// A reader or writer handle of a new queue, or of the existing queue of that name
// (ERROR_ALREADY_EXISTS; its first creator's limits hold). Null with ERROR_INVALID_PARAMETER
// for missing or malformed options.
HANDLE CreateMsgQueue(LPCWSTR name, LPMSGQUEUEOPTIONS options);

// Takes the oldest message into buffer, waiting up to timeout ms for one; bytesRead gets its
// size, flags (may be null) the flags it was written with. FALSE with ERROR_TIMEOUT,
// ERROR_INSUFFICIENT_BUFFER (the message stays queued), ERROR_PIPE_NOT_CONNECTED (no writer
// left), ERROR_ACCESS_DENIED on a writer handle or ERROR_INVALID_HANDLE.
BOOL ReadMsgQueue(HANDLE queue, LPVOID buffer, DWORD bufferSize, LPDWORD bytesRead, DWORD timeout, DWORD* flags);

// Queues one message, waiting up to timeout ms for room. FALSE with ERROR_TIMEOUT,
// ERROR_INSUFFICIENT_BUFFER (larger than the queue's largest message),
// ERROR_PIPE_NOT_CONNECTED (no reader left), ERROR_ACCESS_DENIED on a reader handle.
BOOL WriteMsgQueue(HANDLE queue, LPCVOID data, DWORD size, DWORD timeout, DWORD flags);

// Releases a queue handle, as CloseHandle does.
BOOL CloseMsgQueue(HANDLE queue);

// For the system's own notifications: a function that queues one message (flags 0) on the
// queue the handle names without waiting. It answers false when the queue is gone, full or
// the message larger than its limit. Empty when the handle names no queue.
std::function<bool(const void* data, DWORD size)> wince_msgqueue_poster(HANDLE queue);
