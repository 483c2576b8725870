// A user file source for tests: serves a byte image through the library's file procedures,
// holds back what the test has not yet released (reads of 0 bytes), can block a read until
// it is closed, and records the order of the calls it gets.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/bass/bass.h"

class cScriptedSource {
public:
  explicit cScriptedSource(std::string bytes) : m_bytes(std::move(bytes)), m_released(m_bytes.size()) {}

  // Only the first `bytes` are readable until release() is called again.
  void holdBack(size_t bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_released = bytes;
  }
  void release(size_t bytes) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_released = std::min(bytes, m_bytes.size());
    }
    m_wake.notify_all();
  }

  // A read at the held-back point waits (until close) instead of returning 0.
  void blockAtHoldBack() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_block = true;
  }

  // Runs in the close procedure, before it returns.
  void setOnClose(std::function<void()> onClose) { m_onClose = std::move(onClose); }

  // The length procedure reports 0 (unknown) and seeking fails.
  void hideLengthAndSeek() { m_opaque = true; }

  // What happened, in order: "close" from the close procedure, and what the test notes.
  std::vector<std::string> events() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
  }
  void note(const std::string& event) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back(event);
  }
  int closes() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(std::count(m_events.begin(), m_events.end(), "close"));
  }
  bool blockedInRead() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_blockedInRead;
  }

  static const BASS_FILEPROCS* procs() {
    static const BASS_FILEPROCS table{closeProc, lengthProc, readProc, seekProc};
    return &table;
  }

private:
  static void closeProc(void* user) {
    auto* self = static_cast<cScriptedSource*>(user);
    {
      std::lock_guard<std::mutex> lock(self->m_mutex);
      self->m_closed = true;
      self->m_events.push_back("close");
    }
    self->m_wake.notify_all();
    if (self->m_onClose) self->m_onClose();
  }
  static QWORD lengthProc(void* user) {
    auto* self = static_cast<cScriptedSource*>(user);
    return self->m_opaque ? 0 : self->m_bytes.size();
  }
  static DWORD readProc(void* buffer, DWORD length, void* user) {
    auto* self = static_cast<cScriptedSource*>(user);
    std::unique_lock<std::mutex> lock(self->m_mutex);
    if (self->m_position >= self->m_bytes.size()) return static_cast<DWORD>(-1);
    if (self->m_position >= self->m_released && self->m_block) {
      self->m_blockedInRead = true;
      self->m_wake.wait(lock, [self] { return self->m_closed || self->m_position < self->m_released; });
      self->m_blockedInRead = false;
      if (self->m_closed) return static_cast<DWORD>(-1);
    }
    size_t available = self->m_released > self->m_position ? self->m_released - self->m_position : 0;
    size_t n = std::min<size_t>(length, available);
    memcpy(buffer, self->m_bytes.data() + self->m_position, n);
    self->m_position += n;
    return static_cast<DWORD>(n);
  }
  static BOOL seekProc(QWORD offset, void* user) {
    auto* self = static_cast<cScriptedSource*>(user);
    std::lock_guard<std::mutex> lock(self->m_mutex);
    if (self->m_opaque || offset > self->m_bytes.size()) return FALSE;
    self->m_position = offset;
    return TRUE;
  }

  std::string m_bytes;
  size_t m_released;
  size_t m_position = 0;
  bool m_block = false;
  bool m_opaque = false;
  bool m_closed = false;
  bool m_blockedInRead = false;
  std::vector<std::string> m_events;
  std::function<void()> m_onClose;
  std::mutex m_mutex;
  std::condition_variable m_wake;
};
