// The syncs set on one channel: kept in the order they were set, posted to the sync thread
// when their event happens; a one-time sync fires once.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/bass/bass.h"

class cBassSyncs {
public:
  // Adds a sync; returns its handle.
  HSYNC add(DWORD type, QWORD param, SYNCPROC* proc, void* user);

  // Removes a sync; false when the channel has no such sync.
  bool remove(HSYNC sync);

  // Posts the syncs of one type (END, STALL, FREE) with their data word.
  void fire(DWORD channel, DWORD type, DWORD data);

  // Posts the position syncs whose position lies in (from, to].
  void firePositions(DWORD channel, QWORD from, QWORD to);

  // The lowest position of a position sync beyond `from`; 0 when there is none.
  QWORD nextPosition(QWORD from);

  // Forgets every sync (the channel is gone); those already posted still run.
  void clear();

private:
  struct sSync {
    HSYNC handle;
    DWORD type;
    bool oneTime;
    QWORD param;
    SYNCPROC* proc;
    void* user;
    bool fired = false; // a one-time sync that has been posted (guarded by m_mutex)
    std::atomic<bool> alive{true};
  };

  void post(DWORD channel, const std::shared_ptr<sSync>& sync, DWORD data);
  template <typename Match>
  void fireWhere(DWORD channel, DWORD data, Match match);

  std::mutex m_mutex;
  std::vector<std::shared_ptr<sSync>> m_syncs;
};
