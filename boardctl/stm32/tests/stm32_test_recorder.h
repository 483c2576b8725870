// Records what the microcontroller link hands to its callback, for the link's tests.
#pragma once

#include "boardctl/stm32/stm32.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

class cLinkEvents {
public:
  using Event = std::pair<DWORD, DWORD>;

  // The callback to give stm32Init; records into the one instance.
  static void record(DWORD code, DWORD data)
  {
    cLinkEvents& self = instance();
    std::lock_guard<std::mutex> guard(self.m_lock);
    self.m_events.emplace_back(code, data);
    self.m_changed.notify_all();
  }

  static cLinkEvents& instance()
  {
    static cLinkEvents events;
    return events;
  }

  void clear()
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_events.clear();
  }

  std::vector<Event> events() const
  {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_events;
  }

  // The recorded events of one code, in order.
  std::vector<Event> eventsOf(DWORD code) const
  {
    std::vector<Event> found;
    for (const Event& event : events()) {
      if (event.first == code) found.push_back(event);
    }
    return found;
  }

  // Waits until `count` events of the code were recorded; false when the bound passed first.
  bool waitFor(DWORD code, size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10))
  {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, bound, [&] {
      size_t seen = 0;
      for (const Event& event : m_events) seen += event.first == code ? 1 : 0;
      return seen >= count;
    });
  }

private:
  mutable std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<Event> m_events;
};
