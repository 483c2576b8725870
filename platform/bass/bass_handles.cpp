/*
 * Maps handle numbers to shared channels and encoders for the whole process. Both tables sit
 * behind one mutex, while the numbers come from an atomic counter that needs no lock. Lookups hand
 * out shared pointers, so an object stays alive for its user even when another thread removes it
 * from its table.
 */
#include "platform/bass/bass_handles.h"

#include "platform/bass/cBassEncoder.h"

#include <atomic>
#include <map>
#include <mutex>

namespace {

std::mutex g_mutex;
// Counting starts well above 0, the value the creating calls return on failure.
std::atomic<DWORD> g_next{0x10000};

// Kept for the whole process: streams may outlive static destruction at exit.
std::map<DWORD, std::shared_ptr<cBassChannel>>& channels() {
  static auto* table = new std::map<DWORD, std::shared_ptr<cBassChannel>>();
  return *table;
}

std::map<DWORD, std::shared_ptr<cBassEncoder>>& encoders() {
  static auto* table = new std::map<DWORD, std::shared_ptr<cBassEncoder>>();
  return *table;
}

// Serves plain lookups and removals for both tables. Finding and erasing under one lock means that
// a handle can be taken just once.
template <typename T>
std::shared_ptr<T> find(std::map<DWORD, std::shared_ptr<T>>& table, DWORD handle, bool take) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto found = table.find(handle);
  if (found == table.end()) return nullptr;
  // Copied before the erase, so the table never drops the last reference and no destructor runs
  // while the mutex is held.
  std::shared_ptr<T> object = found->second;
  if (take) table.erase(found);
  return object;
}

} // namespace

DWORD bass_next_handle() { return g_next++; }

DWORD bass_add_channel(const std::shared_ptr<cBassChannel>& channel) {
  DWORD handle = bass_next_handle();
  std::lock_guard<std::mutex> lock(g_mutex);
  channels()[handle] = channel;
  return handle;
}

std::shared_ptr<cBassChannel> bass_channel(DWORD handle) { return find(channels(), handle, false); }

std::shared_ptr<cBassChannel> bass_take_channel(DWORD handle) { return find(channels(), handle, true); }

std::vector<DWORD> bass_channel_handles() {
  // The result is a snapshot in ascending order. Entries may disappear once the lock is released,
  // so callers must expect a later lookup to give null.
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<DWORD> handles;
  for (const auto& entry : channels()) handles.push_back(entry.first);
  return handles;
}

HENCODE bass_add_encoder(const std::shared_ptr<cBassEncoder>& encoder) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Unlike a channel, an encoder already carries its handle, drawn by its creator before
  // construction.
  encoders()[encoder->handle()] = encoder;
  return encoder->handle();
}

std::shared_ptr<cBassEncoder> bass_encoder(DWORD handle) { return find(encoders(), handle, false); }

std::shared_ptr<cBassEncoder> bass_take_encoder(DWORD handle) { return find(encoders(), handle, true); }
