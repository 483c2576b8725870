// Test helpers: run a function on a thread made by CreateThread, and look at a kernel object
// from another thread, with bounded waits only.
#pragma once

#include "platform/wince/wince.h"

#include <functional>
#include <memory>

// How long a test waits for a state it expects before it gives up (program milliseconds).
constexpr DWORD kWaitBound = 10000;

// Starts body on a new thread; returns its handle (null when no thread could be made).
inline HANDLE startThread(std::function<DWORD()> body, DWORD flags = 0, DWORD* threadId = nullptr)
{
  auto* owned = new std::function<DWORD()>(std::move(body));
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID parameter) -> DWORD {
        const std::unique_ptr<std::function<DWORD()>> run(static_cast<std::function<DWORD()>*>(parameter));
        return (*run)();
      },
      owned, flags, threadId);
  if (thread == nullptr) delete owned;
  return thread;
}

// Waits within the bound for the thread to end, closes its handle and gives its result
// (WAIT_FAILED when it did not end in time).
inline DWORD joinThread(HANDLE thread)
{
  DWORD result = WAIT_FAILED;
  if (WaitForSingleObject(thread, kWaitBound) == WAIT_OBJECT_0) GetExitCodeThread(thread, &result);
  CloseHandle(thread);
  return result;
}

// Runs body on another thread and gives its result, as joinThread does.
inline DWORD onOtherThread(std::function<DWORD()> body)
{
  return joinThread(startThread(std::move(body)));
}

// Repeats the action until the thread has ended (within the bound), for an action that only
// reaches a thread already blocked in its call; gives the thread's result as joinThread does.
inline DWORD repeatUntilEnded(HANDLE thread, const std::function<void()>& action)
{
  for (DWORD tries = 0; tries < kWaitBound; ++tries) {
    action();
    if (WaitForSingleObject(thread, 1) == WAIT_OBJECT_0) break;
  }
  return joinThread(thread);
}
