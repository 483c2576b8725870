// Waiting for kernel objects: one object, or the first of several (wait-for-any), with a
// time-out in program milliseconds (platform/clock scales it with VOCAMOR_TIME_SCALE).
#pragma once

#include "platform/wince/cWaitable.h"

#include <functional>
#include <mutex>

constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED = 0x80;
constexpr DWORD WAIT_ABANDONED_0 = 0x80;
constexpr DWORD WAIT_TIMEOUT = 0x102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

// WAIT_OBJECT_0 when the object was signalled (and taken), WAIT_ABANDONED for a mutex whose
// owner ended holding it, WAIT_TIMEOUT, or WAIT_FAILED (last error set) for a handle that
// names no waitable object.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// Waits until any of the objects is signalled and takes that one only: WAIT_OBJECT_0 + its
// index (the lowest index when several are ready), WAIT_ABANDONED_0 + index, WAIT_TIMEOUT,
// or WAIT_FAILED for a bad handle, a count of 0 or above MAXIMUM_WAIT_OBJECTS, or waitAll
// (the device cannot wait for all).
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

// For blocking calls of other waitable objects (message queues): with the kernel lock
// held by `lock`, waits until ready() answers true (woken whenever the object wakes its
// waiters) or the time-out passes. Returns whether ready() answered true.
bool wince_wait_until(std::unique_lock<std::mutex>& lock, cWaitable& object,
                      const std::function<bool()>& ready, DWORD milliseconds);
