// A first filter for tests and fuzz targets: serves bytes that the test appends over time, as
// the network source serves a download (reads and seeks wait for bytes not there yet; once the
// input is finished a read gets what is present and -1 at the end).
#pragma once

#include "streaming/MyBassFilters/MyBassFilterBase.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

class cMemoryFilter : public MyBassFilterBase {
public:
  cMemoryFilter() : MyBassFilterBase("memory") {}
  explicit cMemoryFilter(std::vector<unsigned char> whole) : MyBassFilterBase("memory")
  {
    append(whole.data(), whole.size());
    finish();
  }

  void append(const void* data, size_t size)
  {
    std::lock_guard<std::mutex> guard(m_dataLock);
    const auto* bytes = static_cast<const unsigned char*>(data);
    m_data.insert(m_data.end(), bytes, bytes + size);
    m_changed.notify_all();
  }
  // No more bytes come: the download ended.
  void finish()
  {
    std::lock_guard<std::mutex> guard(m_dataLock);
    m_finished = true;
    m_changed.notify_all();
  }

  uint64_t length_provider() override
  {
    std::lock_guard<std::mutex> guard(m_dataLock);
    return m_source_length != 0 ? m_source_length : (m_finished ? m_data.size() : 0);
  }

  int64_t read_provider(void* buffer, uint32_t length, uint32_t limit) override
  {
    const uint32_t wanted = limit != 0 ? limit : length;
    std::unique_lock<std::mutex> guard(m_dataLock);
    if (!waitFor(guard, m_position + std::max(length, wanted))) return -1;
    const size_t present = m_data.size() > m_position ? m_data.size() - m_position : 0;
    const size_t count = std::min<size_t>(present, wanted);
    if (count == 0) return -1;
    std::memcpy(buffer, m_data.data() + m_position, count);
    m_position += count;
    return static_cast<int64_t>(count);
  }

  bool seek_provider(uint64_t offset) override
  {
    std::unique_lock<std::mutex> guard(m_dataLock);
    if (!waitFor(guard, offset) || offset > m_data.size()) return false;
    m_position = offset;
    return true;
  }

  bool tellg_provider(uint64_t* position) override
  {
    std::lock_guard<std::mutex> guard(m_dataLock);
    *position = m_position;
    return true;
  }

  int self_open_provider() override
  {
    std::lock_guard<std::mutex> guard(m_dataLock);
    m_position = 0;
    m_closed = false;
    return eStateOpened;
  }
  void self_close_provider() override
  {
    std::lock_guard<std::mutex> guard(m_dataLock);
    m_closed = true;
    m_changed.notify_all();
  }
  // The chain's result: the download ended whole once finished.
  int self_wait_downloader(DWORD) override
  {
    std::lock_guard<std::mutex> guard(m_dataLock);
    return m_finished ? eStateSucceeded : m_state;
  }

private:
  // True once the bytes up to `end` are there, or the input ended (then what is present
  // counts); false when the reading side was closed.
  bool waitFor(std::unique_lock<std::mutex>& guard, uint64_t end)
  {
    m_changed.wait(guard, [&] { return m_closed || m_finished || m_data.size() >= end; });
    return !m_closed;
  }

  std::mutex m_dataLock;
  std::condition_variable m_changed;
  std::vector<unsigned char> m_data;
  uint64_t m_position = 0;
  bool m_finished = false;
  bool m_closed = false;
};
