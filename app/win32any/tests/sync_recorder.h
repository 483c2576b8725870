// Records what the file layer wrote to the medium while it lives: every sync, in order, with
// the file's size at that moment and a note the test takes then (what had been said so far),
// so that a test shows a file and its folder were on the medium before the user was told.
#pragma once

#include "app/win32any/durable_files.h"

#include <sys/stat.h>

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class cSyncRecorder {
public:
  struct sSync {
    std::string hostPath;
    bool folder = false;
    long long size = -1;  // of a file, when it could be read
    std::string note;
  };

  explicit cSyncRecorder(std::function<std::string()> note = {}) : m_note(std::move(note))
  {
    std::lock_guard<std::mutex> lock(mutex());
    current() = this;
    m_previous = io_set_sync_observer(&cSyncRecorder::observe);
  }
  ~cSyncRecorder()
  {
    io_set_sync_observer(m_previous);
    std::lock_guard<std::mutex> lock(mutex());
    current() = nullptr;
  }
  cSyncRecorder(const cSyncRecorder&) = delete;
  cSyncRecorder& operator=(const cSyncRecorder&) = delete;

  std::vector<sSync> syncs() const
  {
    std::lock_guard<std::mutex> lock(mutex());
    return std::vector<sSync>(m_syncs.begin(), m_syncs.end());
  }

  // The first sync of `hostPath` as a file (or a folder); null when there was none. It stays
  // valid while the recorder lives.
  const sSync* find(const std::string& hostPath, bool folder)
  {
    std::lock_guard<std::mutex> lock(mutex());
    for (const sSync& sync : m_syncs) {
      if (sync.hostPath == hostPath && sync.folder == folder) return &sync;
    }
    return nullptr;
  }

private:
  static std::mutex& mutex()
  {
    static std::mutex shared;
    return shared;
  }
  static cSyncRecorder*& current()
  {
    static cSyncRecorder* recorder = nullptr;
    return recorder;
  }
  static void observe(const std::string& hostPath, bool folder)
  {
    std::lock_guard<std::mutex> lock(mutex());
    cSyncRecorder* recorder = current();
    if (recorder == nullptr) return;
    sSync sync{hostPath, folder, -1, recorder->m_note ? recorder->m_note() : std::string()};
    struct stat info {};
    if (!folder && ::stat(hostPath.c_str(), &info) == 0) sync.size = static_cast<long long>(info.st_size);
    recorder->m_syncs.push_back(std::move(sync));
  }

  std::function<std::string()> m_note;
  IoSyncObserver m_previous = nullptr;
  std::deque<sSync> m_syncs;  // later syncs leave earlier ones where they are
};
