// A set of upward calls that a higher subsystem installs at start-up and lower code calls from
// any thread. Callers take a copy, so an installation never races with a call in progress.
#pragma once

#include <mutex>
#include <utility>

template <typename Hooks>
class cHookSlot {
public:
  // Replaces the hooks; returns the ones installed before.
  Hooks install(Hooks hooks)
  {
    std::lock_guard<std::mutex> lock(m_lock);
    return std::exchange(m_hooks, std::move(hooks));
  }

  // A copy of the installed hooks.
  Hooks get() const
  {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_hooks;
  }

private:
  mutable std::mutex m_lock;
  Hooks m_hooks{};
};
