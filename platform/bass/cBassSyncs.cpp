/*
 * Keeps a channel's syncs and, when an event happens, picks the matching ones under the mutex and
 * posts them to the dispatcher after releasing it. Each posted call shares ownership of its sync,
 * so the list may drop the entry before the call runs. Two flags separate the stages: one marks a
 * one-time sync as posted, the other decides at run time whether the procedure is still to be
 * called.
 */
#include "platform/bass/cBassSyncs.h"

#include "platform/bass/cBassDispatcher.h"

#include <algorithm>

namespace {
// Shared by all channels, so a handle does not repeat from one channel to the next.
std::atomic<HSYNC> g_nextSync{1};
}

HSYNC cBassSyncs::add(DWORD type, QWORD param, SYNCPROC* proc, void* user) {
  auto sync = std::make_shared<sSync>();
  sync->handle = g_nextSync++;
  sync->type = type & ~BASS_SYNC_ONETIME;
  sync->oneTime = (type & BASS_SYNC_ONETIME) != 0;
  sync->param = param;
  sync->proc = proc;
  sync->user = user;
  std::lock_guard<std::mutex> lock(m_mutex);
  // One-time syncs that have run are cleared out here, not when they run.
  std::erase_if(m_syncs, [](const auto& old) { return old->fired && !old->alive; });
  m_syncs.push_back(sync);
  return sync->handle;
}

bool cBassSyncs::remove(HSYNC handle) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = std::find_if(m_syncs.begin(), m_syncs.end(),
                            [handle](const auto& sync) { return sync->handle == handle; });
  if (found == m_syncs.end()) return false;
  (*found)->alive = false;
  m_syncs.erase(found);
  return true;
}

void cBassSyncs::fire(DWORD channel, DWORD type, DWORD data) {
  fireWhere(channel, data, [type](const sSync& sync) { return sync.type == type; });
}

void cBassSyncs::firePositions(DWORD channel, QWORD from, QWORD to) {
  // A position that stood still or moved back fires nothing. The half-open range keeps adjoining
  // calls from firing twice: a sync at 2000 fires for 1000 to 2000, but not for 2000 to 3000.
  if (to <= from) return;
  fireWhere(channel, 0, [from, to](const sSync& sync) {
    return sync.type == BASS_SYNC_POS && sync.param > from && sync.param <= to;
  });
}

QWORD cBassSyncs::nextPosition(QWORD from) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Zero can stand for none because a match must exceed from. With from at 100 and syncs at 50,
  // 300 and 200, the result is 200.
  QWORD next = 0;
  for (const auto& sync : m_syncs)
    if (sync->type == BASS_SYNC_POS && !sync->fired && sync->param > from && (next == 0 || sync->param < next))
      next = sync->param;
  return next;
}

void cBassSyncs::clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_syncs.clear();
}

template <typename Match>
void cBassSyncs::fireWhere(DWORD channel, DWORD data, Match match) {
  std::vector<std::shared_ptr<sSync>> due;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& sync : m_syncs) {
      if (sync->fired || !match(*sync)) continue;
      // Marked in the same locked pass that selects it, so two simultaneous events cannot both
      // post a one-time sync.
      sync->fired = sync->oneTime;
      due.push_back(sync);
    }
  }
  for (const auto& sync : due) post(channel, sync, data);
}

// A sync removed after it was posted does not run. A one-time sync stays listed, marked as
// fired, until it has run, so that removing it still stops it.
void cBassSyncs::post(DWORD channel, const std::shared_ptr<sSync>& sync, DWORD data) {
  cBassDispatcher::instance().post([channel, sync, data] {
    if (!sync->alive) return;
    // Cleared before the call, so the procedure itself may add syncs and have this entry purged;
    // the captured pointer still keeps it valid.
    if (sync->oneTime) sync->alive = false;
    sync->proc(sync->handle, channel, data, sync->user);
  });
}
