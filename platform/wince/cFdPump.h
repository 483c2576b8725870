// A thread that hands whatever a host file descriptor (a tty, a pseudo-terminal's master)
// receives to a consumer, until it is stopped or the other side hangs up. Used by the
// serial port over a tty and by simulated peers on the far side of one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>

class cFdPump {
public:
  // Called on the pump's thread with each chunk read.
  using Consumer = std::function<void(const uint8_t* data, size_t size)>;

  cFdPump() = default;
  ~cFdPump();
  cFdPump(const cFdPump&) = delete;
  cFdPump& operator=(const cFdPump&) = delete;

  // Starts pumping the descriptor (which must be non-blocking or pollable); false when the
  // stop signal could not be made. The descriptor stays the caller's.
  bool start(int fd, Consumer consumer);

  // Ends the thread and waits for it; harmless when not running.
  void stop();

private:
  void run(int fd);

  int m_stopFd = -1;
  Consumer m_consumer;
  std::thread m_thread;
};
