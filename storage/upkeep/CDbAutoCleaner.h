// The compaction of books2.db as the device goes to sleep: VACUUM runs on a worker thread with
// a connection of its own, while the calling thread tells the user that the device is cleaning
// itself up and answers every key with a request to wait.
#pragma once

#include "app/utils/cWorkerBase.h"

#include <atomic>
#include <cstdint>
#include <string>

// A duration as "<seconds>.<tenth>", the tenth cut rather than rounded (999 ms is "0.9").
std::string vacuum_duration_text(uint32_t milliseconds);

class CDbAutoCleaner : public cWorkerBase {
public:
  // Idle: nothing starts before vacuum.
  CDbAutoCleaner() = default;
  // Joins the worker should it still run.
  ~CDbAutoCleaner() override;

  // Compacts books2.db and returns once the worker thread has ended and been joined; says
  // "Завершено" at the end when a key came or `announceCompletion` is set. Call once per
  // object.
  void vacuum(bool announceCompletion);

  // The compaction itself, on the calling thread: 0 when it ran, else SQLite's code of the
  // failed open, prepare or VACUUM.
  DWORD worker();

protected:
  // The thread body: worker, then marks the thread finished for vacuum's wait loop.
  DWORD run() override;

private:
  // Set as the thread body returns; the base keeps the thread handle to itself.
  std::atomic<bool> m_finished{false};
};
