/*
 * Runs one background thread per object. start() creates the thread on threadProc, which signals
 * the ready event and enters the virtual run(); stop() signals the stop event, waits without limit
 * for the body to return and keeps its exit code.
 */
#include "app/utils/cWorkerBase.h"

#include "platform/thrledger/thrledger.h"
#include "platform/wince/wince.h"

namespace {

constexpr DWORD kReadyTimeoutMs = 1000;

// The ledger lists worker threads under this place, as the program's reports always have.
constexpr const char* kLedgerSource = ".\\cWorkerBase";
constexpr int kLedgerLine = 47;

}  // namespace

cWorkerBase::cWorkerBase()
    : m_readyEvent(CreateEvent(nullptr, TRUE, FALSE, nullptr)),
      m_stopEvent(CreateEvent(nullptr, TRUE, FALSE, nullptr))
{
}

cWorkerBase::~cWorkerBase()
{
  // The thread uses both events, so it has to end before they are closed.
  stop();
  CloseHandle(m_readyEvent);
  CloseHandle(m_stopEvent);
}

void cWorkerBase::lock()
{
  m_lock.lock();
}

void cWorkerBase::unlock()
{
  m_lock.unlock();
}

bool cWorkerBase::start()
{
  if (m_thread != nullptr) return true;
  m_threadId = 0;
  m_exitCode = 0;
  // The event is manual reset and stays signalled after a stop; without this the body of a
  // restarted thread would return at once.
  ResetEvent(m_stopEvent);
  DWORD id = 0;
  m_thread = CreateThread(nullptr, 0, &cWorkerBase::threadProc, this, 0, &id);
  if (m_thread == nullptr) return false;
  m_threadId = id;
  ThrLedgerRegisterThread(kLedgerSource, kLedgerLine, nullptr, m_threadId);
  return WaitForSingleObject(m_readyEvent, kReadyTimeoutMs) == WAIT_OBJECT_0;
}

DWORD cWorkerBase::run()
{
  WaitForSingleObject(m_stopEvent, INFINITE);
  return 0;
}

void cWorkerBase::stop()
{
  if (m_thread == nullptr) return;
  SetEvent(m_stopEvent);
  if (WaitForSingleObject(m_thread, INFINITE) != WAIT_OBJECT_0) {
    // The thread cannot be forced to end on this system; it is abandoned with its handle.
    m_exitCode = static_cast<DWORD>(-1);
  } else if (!GetExitCodeThread(m_thread, &m_exitCode)) {
    m_exitCode = static_cast<DWORD>(-1);
  }
  CloseHandle(m_thread);
  // Null marks the object as stopped: a second stop() returns early and start() may create a new
  // thread.
  m_thread = nullptr;
}

DWORD cWorkerBase::threadProc(LPVOID self)
{
  cWorkerBase* worker = static_cast<cWorkerBase*>(self);
  // Set before run(), so readiness means only that the thread executes, not that the body has set
  // anything up.
  SetEvent(worker->m_readyEvent);
  return worker->run();
}
