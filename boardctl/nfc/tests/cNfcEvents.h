// Records the reader's callbacks (events with a copy of their data), so a test can hand
// `callback` to the reader and wait, with a bound, for what reached the application.
#pragma once

#include "boardctl/nfc/ndef.h"
#include "platform/nci/nci.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

class cNfcEvents {
public:
  struct sEvent {
    int event;
    // Event 0 and 2: the 40-byte record; event 1: the message up to its ME record.
    std::vector<uint8_t> data;
  };

  cNfcEvents() { clear(); }

  static void callback(int event, void* data)
  {
    const auto* bytes = static_cast<const uint8_t*>(data);
    // A message lies in a 65536-byte buffer, zero past its end.
    const size_t size = event == 1 ? ndef_MessageSize(bytes, 65536) : sizeof(NxpNci_RfIntf);
    std::lock_guard<std::mutex> guard(store().lock);
    store().events.push_back(sEvent{event, std::vector<uint8_t>(bytes, bytes + size)});
    store().changed.notify_all();
  }

  static void clear()
  {
    std::lock_guard<std::mutex> guard(store().lock);
    store().events.clear();
  }

  // Waits until `count` events came (at most the bound); every event so far.
  static std::vector<sEvent> waitFor(size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10))
  {
    std::unique_lock<std::mutex> guard(store().lock);
    store().changed.wait_for(guard, bound, [&] { return store().events.size() >= count; });
    return store().events;
  }

  // Just the event numbers of `events`.
  static std::vector<int> numbers(const std::vector<sEvent>& events)
  {
    std::vector<int> out;
    for (const sEvent& e : events) out.push_back(e.event);
    return out;
  }

  // The record an event 0 or 2 carried.
  static NxpNci_RfIntf record(const sEvent& event)
  {
    NxpNci_RfIntf out{};
    if (event.data.size() == sizeof out) memcpy(&out, event.data.data(), sizeof out);
    return out;
  }

private:
  struct sStore {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<sEvent> events;
  };

  static sStore& store()
  {
    static sStore instance;
    return instance;
  }
};
