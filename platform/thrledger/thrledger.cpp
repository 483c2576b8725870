#include "platform/thrledger/thrledger.h"

#include "platform/thrledger/thread_liveness.h"

#include <atomic>
#include <mutex>

namespace {

// Enough for every thread the program runs at once, with room to keep ended ones for a while.
constexpr size_t kSlots = 256;
constexpr int kReadAttempts = 8;

// One registration. Writers hold g_writers and make `version` odd while they change a slot;
// readers take no lock and copy a slot again when its version moved under them, so the
// listing works inside a signal handler that interrupted a writer.
struct Slot {
  std::atomic<uint32_t> version{0};  // 0: never used
  std::atomic<uint64_t> registration{0};
  std::atomic<DWORD> threadId{0};
  std::atomic<int> line{0};
  std::atomic<uint64_t> startTime{0};
  char source[sizeof(ThrLedgerEntry::source)];
  char name[sizeof(ThrLedgerEntry::name)];
};

Slot g_slots[kSlots];
std::mutex g_writers;
uint64_t g_lastRegistration = 0;
std::atomic<bool> g_monitoring{false};

void storeText(char* field, size_t size, const char* text)
{
  size_t i = 0;
  for (; text != nullptr && text[i] != '\0' && i + 1 < size; ++i) {
    std::atomic_ref<char>(field[i]).store(text[i], std::memory_order_relaxed);
  }
  for (; i < size; ++i) std::atomic_ref<char>(field[i]).store('\0', std::memory_order_relaxed);
}

void loadText(char* out, char* field, size_t size)
{
  for (size_t i = 0; i < size; ++i) {
    out[i] = std::atomic_ref<char>(field[i]).load(std::memory_order_relaxed);
  }
  out[size - 1] = '\0';
}

bool slotAlive(const Slot& slot)
{
  const uint64_t start = slot.startTime.load(std::memory_order_relaxed);
  return start != 0 && thread_start_time(slot.threadId.load(std::memory_order_relaxed)) == start;
}

bool slotUsed(const Slot& slot)
{
  return slot.version.load(std::memory_order_relaxed) != 0;
}

uint64_t registrationOf(const Slot& slot)
{
  return slot.registration.load(std::memory_order_relaxed);
}

// The slot for a new registration: the thread's own earlier one, an unused one, or else the
// oldest registration of a thread that has ended. Called with g_writers held.
Slot* chooseSlot(DWORD threadId)
{
  for (Slot& slot : g_slots) {
    if (slotUsed(slot) && slot.threadId.load(std::memory_order_relaxed) == threadId) return &slot;
  }
  for (Slot& slot : g_slots) {
    if (!slotUsed(slot)) return &slot;
  }
  Slot* oldestEnded = nullptr;
  for (Slot& slot : g_slots) {
    if (oldestEnded != nullptr && registrationOf(*oldestEnded) < registrationOf(slot)) continue;
    if (!slotAlive(slot)) oldestEnded = &slot;
  }
  return oldestEnded;
}

// Copies a slot that holds a registration; false when it holds none or kept changing.
bool readSlot(Slot& slot, ThrLedgerEntry& entry)
{
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    const uint32_t before = slot.version.load(std::memory_order_acquire);
    if (before == 0) return false;
    if (before % 2 != 0) continue;
    entry.registration = slot.registration.load(std::memory_order_relaxed);
    entry.threadId = slot.threadId.load(std::memory_order_relaxed);
    entry.line = slot.line.load(std::memory_order_relaxed);
    loadText(entry.source, slot.source, sizeof entry.source);
    loadText(entry.name, slot.name, sizeof entry.name);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (slot.version.load(std::memory_order_relaxed) == before) {
      entry.alive = slotAlive(slot);
      return true;
    }
  }
  return false;
}

}  // namespace

BOOL ThrLedgerRegisterThread(const char* source, int line, const char* name, DWORD threadId)
{
  if (threadId == 0) threadId = thread_current_id();
  const uint64_t startTime = thread_start_time(threadId);
  std::lock_guard<std::mutex> lock(g_writers);
  Slot* slot = chooseSlot(threadId);
  if (slot == nullptr) return FALSE;
  const uint32_t version = slot->version.load(std::memory_order_relaxed);
  slot->version.store(version + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  slot->registration.store(++g_lastRegistration, std::memory_order_relaxed);
  slot->threadId.store(threadId, std::memory_order_relaxed);
  slot->line.store(line, std::memory_order_relaxed);
  slot->startTime.store(startTime, std::memory_order_relaxed);
  storeText(slot->source, sizeof slot->source, source);
  storeText(slot->name, sizeof slot->name, name);
  slot->version.store(version + 2, std::memory_order_release);
  return TRUE;
}

void ThrLedgerStart()
{
  g_monitoring.store(true);
}

void ThrLedgerStop()
{
  g_monitoring.store(false);
}

bool ThrLedgerIsMonitoring()
{
  return g_monitoring.load();
}

size_t ThrLedgerSnapshot(ThrLedgerEntry* entries, size_t capacity)
{
  size_t count = 0;
  if (capacity == 0) return 0;
  for (Slot& slot : g_slots) {
    ThrLedgerEntry entry;
    if (!readSlot(slot, entry)) continue;
    // Sorted insertion; when the buffer is full the latest registrations give way.
    if (count == capacity) {
      if (entries[count - 1].registration < entry.registration) continue;
      --count;
    }
    size_t at = count++;
    for (; at > 0 && entries[at - 1].registration > entry.registration; --at) {
      entries[at] = entries[at - 1];
    }
    entries[at] = entry;
  }
  return count;
}
