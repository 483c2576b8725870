/*
 * Copies samples into a queue that a thread of its own hands to the user callback. feed never
 * waits for the callback, while stop waits until the queue is delivered and the thread has ended.
 */
#include "platform/bass/cBassEncoder.h"

cBassEncoder::cBassEncoder(HENCODE handle, DWORD channel, ENCODERPROC* proc, void* user)
    : m_handle(handle), m_channel(channel), m_proc(proc), m_user(user), m_thread([this] { run(); }) {}

cBassEncoder::~cBassEncoder() { stop(); }

void cBassEncoder::feed(const void* data, size_t size) {
  if (size == 0) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_paused || m_stopping || m_refused) return;
    const char* bytes = static_cast<const char*>(data);
    m_queue.emplace_back(bytes, bytes + size);
  }
  m_wake.notify_one();
}

void cBassEncoder::setPaused(bool paused) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_paused = paused;
}

void cBassEncoder::stop() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopping) return;
    m_stopping = true;
  }
  m_wake.notify_one();
  if (m_thread.joinable()) m_thread.join();
}

void cBassEncoder::run() {
  for (;;) {
    std::vector<char> block;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
      // Reached with an empty queue only when stopping, so blocks queued before stop are still
      // delivered.
      if (m_queue.empty()) break;
      block = std::move(m_queue.front());
      m_queue.pop_front();
      if (m_refused) continue;
    }
    int made = m_proc(m_handle, m_channel, block.data(), static_cast<DWORD>(block.size()), m_user);
    // A negative answer discards what is queued and makes feed refuse more, but the thread lives
    // on until stop.
    if (made < 0) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_refused = true;
      m_queue.clear();
    }
  }
  // The end call, made once, also after a refusal.
  m_proc(m_handle, m_channel, nullptr, static_cast<DWORD>(-1), m_user);
}
