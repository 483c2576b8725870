// Threads: CreateThread starts a routine on a new thread and gives a handle that waits
// accept; the handle is signalled when the routine has returned. Thread ids are the host's
// thread ids, so they match what the host's tools show. Priorities use the device's scale
// (0 time-critical .. 3 normal .. 7 idle); they are kept for the program's bookkeeping and
// leave the host's scheduling alone, which nothing in the program may depend on.
#pragma once

#include "platform/wince/wintypes.h"

// A thread's routine: its result becomes the thread's exit code.
using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);

constexpr DWORD CREATE_SUSPENDED = 0x4;
constexpr DWORD STILL_ACTIVE = 259;

constexpr int THREAD_PRIORITY_TIME_CRITICAL = 0;
constexpr int THREAD_PRIORITY_HIGHEST = 1;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 2;
constexpr int THREAD_PRIORITY_NORMAL = 3;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = 4;
constexpr int THREAD_PRIORITY_LOWEST = 5;
constexpr int THREAD_PRIORITY_ABOVE_IDLE = 6;
constexpr int THREAD_PRIORITY_IDLE = 7;
constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

// Starts routine(parameter) on a new thread (held before the routine until ResumeThread when
// flags has CREATE_SUSPENDED) and gives its id through threadId (may be null). The stack size
// is the host's choice. Null with the last error when no thread could be made.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, DWORD stackSize, LPTHREAD_START_ROUTINE routine,
                    LPVOID parameter, DWORD flags, LPDWORD threadId);

// The calling thread's id; never 0.
DWORD GetCurrentThreadId();

// Lowers the thread's suspend count by one, letting it run at 0. Returns the count before,
// or 0xFFFFFFFF with the last error when the handle names no thread.
DWORD ResumeThread(HANDLE thread);

// STILL_ACTIVE while the thread runs, then the routine's result.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);

// Records the thread's priority (0..7, else ERROR_INVALID_PARAMETER).
BOOL SetThreadPriority(HANDLE thread, int priority);

// The priority last set, THREAD_PRIORITY_NORMAL at start; THREAD_PRIORITY_ERROR_RETURN on a
// bad handle.
int GetThreadPriority(HANDLE thread);
