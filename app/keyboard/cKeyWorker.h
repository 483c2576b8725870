// One worker thread for what a key may set off but a key source must not wait for: the
// codec's volume registers and switching Bluetooth audio off go through the hardware bridge,
// which can be busy for seconds. Jobs run in the order they were posted.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class cKeyWorker {
public:
  cKeyWorker();
  ~cKeyWorker();
  cKeyWorker(const cKeyWorker&) = delete;
  cKeyWorker& operator=(const cKeyWorker&) = delete;

  // The process's worker, started on first use and joined at exit.
  static cKeyWorker& getInstance();

  // Queues a job and returns at once.
  void post(std::function<void()> job);

  // The volume a key asked for that the worker has not applied yet, or -1.
  int pendingVolume() const;

  // Queues setting the volume to `volume` and remembers it as pending until it is applied.
  void postVolume(unsigned volume);

private:
  void run();

  mutable std::mutex m_lock;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_jobs;
  int m_pendingVolume = -1;
  bool m_quit = false;
  std::thread m_thread;
};
