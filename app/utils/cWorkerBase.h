// The base of objects that own one background thread: a derived class supplies the body
// (run), the base starts the thread once, tells whether it came up, offers the body a lock
// and a stop event, and stops and reaps the thread when the object goes.
#pragma once

#include "platform/wince/wintypes.h"

#include <mutex>

class cWorkerBase {
public:
  cWorkerBase();
  // Stops and reaps the thread if it still runs.
  virtual ~cWorkerBase();
  cWorkerBase(const cWorkerBase&) = delete;
  cWorkerBase& operator=(const cWorkerBase&) = delete;

  // Guards fields shared by the body and its owner; recursive.
  virtual void lock();
  virtual void unlock();

  // Starts the thread unless it exists (then true at once). True when the thread signalled
  // readiness within 1000 ms; a slower thread is left running and answers false.
  bool start();

  // The thread's id, 0 before a start.
  DWORD threadId() const { return m_threadId; }

  // The thread's exit code once it was reaped (-1 when it could not be waited for), else 0.
  DWORD exitCode() const { return m_exitCode; }

protected:
  // The thread body; returns the exit code. Must return soon after the stop event is
  // signalled. The base waits for the stop event and returns 0.
  virtual DWORD run();

  // The event that tells the body to return; manual reset.
  HANDLE stopEvent() const { return m_stopEvent; }

  // Signals the stop event and waits for the body to return, then closes the thread. A
  // derived class whose body uses its own fields calls this first in its destructor, since
  // those fields are gone by the time the base destructor runs. Harmless when not started.
  void stop();

private:
  static DWORD threadProc(LPVOID self);

  HANDLE m_readyEvent = nullptr;
  HANDLE m_stopEvent = nullptr;
  HANDLE m_thread = nullptr;
  DWORD m_threadId = 0;
  DWORD m_exitCode = 0;
  std::recursive_mutex m_lock;
};
