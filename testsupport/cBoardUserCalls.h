// Records the calls of boardctl's user callback, so a test can hand `callback` to the
// callback thread and wait, with a bound, for the operations that reached the application.
// Header only: the test links boardctl.
#pragma once

#include "platform/clock/slow_build.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

class cBoardUserCalls {
public:
  // One call: operation and data word.
  using Call = std::pair<int, int>;

  // The user callback to hand to boardctl.
  static void callback(int operation, int data)
  {
    std::lock_guard<std::mutex> guard(store().lock);
    store().calls.emplace_back(operation, data);
    store().changed.notify_all();
  }

  // Forgets the calls so far.
  static void clear()
  {
    std::lock_guard<std::mutex> guard(store().lock);
    store().calls.clear();
  }

  // Waits until `count` calls came (at most the bound); every call so far.
  static std::vector<Call> waitFor(size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10))
  {
    std::unique_lock<std::mutex> guard(store().lock);
    store().changed.wait_for(guard, clock_host_bound(bound), [&] { return store().calls.size() >= count; });
    return store().calls;
  }

private:
  struct sStore {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Call> calls;
  };

  static sStore& store()
  {
    static sStore instance;
    return instance;
  }
};
