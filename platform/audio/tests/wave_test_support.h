// Helpers of the wave device tests: a recorder of device notices that waits with a bound,
// headers over owned sample blocks, and a temporary folder.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/audio.h"

// Collects the notices a device sends to its callback function.
class cNoticeRecorder {
public:
  static void CALLBACK_proc(sWaveDevice*, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR)
  {
    auto* self = reinterpret_cast<cNoticeRecorder*>(instance);
    std::lock_guard<std::mutex> guard(self->m_lock);
    self->m_messages.push_back(message);
    if (message == WOM_DONE || message == WIM_DATA)
      self->m_done.push_back(reinterpret_cast<WAVEHDR*>(param1));
    self->m_changed.notify_all();
  }

  DWORD_PTR callback() const { return reinterpret_cast<DWORD_PTR>(&CALLBACK_proc); }
  DWORD_PTR instance() { return reinterpret_cast<DWORD_PTR>(this); }

  // Waits up to a generous host bound until `count` headers have come back.
  bool waitDone(size_t count)
  {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_done.size() >= count; });
  }

  std::vector<WAVEHDR*> done()
  {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_done;
  }

  std::vector<UINT> messages()
  {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_messages;
  }

private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<UINT> m_messages;
  std::vector<WAVEHDR*> m_done;
};

// A header with its own block of bytes.
struct sOwnedBuffer {
  std::vector<char> bytes;
  WAVEHDR header{};

  explicit sOwnedBuffer(std::vector<char> data) : bytes(std::move(data))
  {
    header.lpData = bytes.data();
    header.dwBufferLength = static_cast<DWORD>(bytes.size());
  }
};

// `count` 16-bit samples of a pattern that differs for each `seed`.
inline std::vector<char> pattern_pcm(size_t count, int seed)
{
  std::vector<char> out(count * 2);
  for (size_t i = 0; i < count; ++i) {
    const auto value = static_cast<int16_t>((i * 37 + seed * 1009) % 60000 - 30000);
    out[i * 2] = static_cast<char>(value & 0xFF);
    out[i * 2 + 1] = static_cast<char>((value >> 8) & 0xFF);
  }
  return out;
}

// A fresh host folder, removed at the end.
class cTempFolder {
public:
  cTempFolder()
  {
    std::string pattern = (std::filesystem::temp_directory_path() / "wave-XXXXXX").string();
    m_path = mkdtemp(pattern.data());
  }
  ~cTempFolder() { std::filesystem::remove_all(m_path); }
  std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
  std::string m_path;
};
