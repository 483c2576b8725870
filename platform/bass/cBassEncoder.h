// One user encoder: the PCM its channel plays (or decodes, or records) is copied into its queue
// and handed to the encoder callback on the encoder's own thread, in order.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/bass/bassenc.h"

class cBassEncoder {
public:
  cBassEncoder(HENCODE handle, DWORD channel, ENCODERPROC* proc, void* user);
  ~cBassEncoder();
  cBassEncoder(const cBassEncoder&) = delete;
  cBassEncoder& operator=(const cBassEncoder&) = delete;

  // The encoder's handle and the channel it listens to.
  HENCODE handle() const { return m_handle; }
  DWORD channel() const { return m_channel; }

  // Queues a copy of the samples; dropped while paused or after the encoder ended.
  void feed(const void* data, size_t size);

  // Pauses or resumes taking samples.
  void setPaused(bool paused);

  // Hands over what is queued, makes the end call and waits for the encoder thread; once.
  void stop();

private:
  void run();

  HENCODE m_handle;
  DWORD m_channel;
  ENCODERPROC* m_proc;
  void* m_user;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::vector<char>> m_queue;
  bool m_paused = false;
  bool m_stopping = false;
  bool m_refused = false; // the callback returned -1: it takes nothing more
  std::thread m_thread;
};
