/*
 * Runs a thread over the synchronous port so that received bytes reach a callback without the
 * caller polling. Open stores the callback before starting the thread; listen then repeats
 * waitEvent, takeEvents and GetError and passes the outcome to OnEvent. To stop, stopListener sets
 * m_stopping and keeps setting the event mask to break the blocked wait, and Close does this
 * before the handle goes away.
 */
#include "boardctl/SerialEx/CSerialEx.h"

#include "boardctl/log/boardlog.h"
#include "platform/clock/clock.h"
#include "platform/thrledger/thrledger.h"
#include "platform/wince/handles.h"
#include "platform/wince/lasterror.h"
#include "platform/wince/threads.h"
#include "platform/wince/waits.h"

#include <algorithm>

namespace {

// The listener re-arms the wait after every event; a stop that lands in between is not seen
// by that wait, so the mask is set again at this interval until the listener has ended.
constexpr DWORD kStopNudgeMs = 50;

constexpr DWORD kChunk = 16;

}  // namespace

CSerialEx::~CSerialEx()
{
  // Done here because the base destructor only closes the handle, and the thread uses members of
  // this class.
  CSerialEx::Close();
}

LONG CSerialEx::Open(LPCWSTR device, DWORD inQueue, DWORD outQueue, bool startListener, DataCallback callback)
{
  const LONG error = CSerialBase::Open(device, inQueue, outQueue, false);
  if (error != 0) return error;
  // Replaced only after a successful open, so a second Open on an open port fails and leaves the
  // current callback in place.
  m_callback = std::move(callback);
  return startListener ? StartListener() : error;
}

LONG CSerialEx::Close()
{
  // Waits without limit for the listener to end, so Close must not be called from the data
  // callback, which runs on that thread.
  stopListener(INFINITE);
  return CSerialBase::Close();
}

LONG CSerialEx::StartListener()
{
  if (m_hThread != nullptr) return setError(0);
  DWORD threadId = 0;
  // Cleared before the thread exists, because listen tests it first.
  m_stopping = false;
  m_hThread = CreateThread(nullptr, 0, &CSerialEx::ThreadProc, this, 0, &threadId);
  if (m_hThread == nullptr) return systemError();
  ThrLedgerRegisterThread(".\\boardctl\\SerialEx", 155, "boardctl:serial", threadId);
  return setError(0);
}

LONG CSerialEx::stopListener(DWORD timeout)
{
  if (m_hThread == nullptr) return setError(0);
  m_stopping = true;
  const uint32_t start = GetTickCount();
  DWORD result = WAIT_TIMEOUT;
  for (;;) {
    // Setting the mask again makes the blocked event wait return.
    if (m_hFile != nullptr) SetCommMask(m_hFile, getEventMask());
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 32.
    const uint32_t spent = GetTickCount() - start;
    if (timeout != INFINITE && spent >= timeout) break;
    // The last slice is cut to the time left: with a limit of 120 the waits are about 50, 50 and
    // 20 ms.
    const DWORD slice =
        timeout == INFINITE ? kStopNudgeMs : std::min<DWORD>(kStopNudgeMs, timeout - spent);
    result = WaitForSingleObject(m_hThread, slice);
    if (result != WAIT_TIMEOUT) break;
  }
  m_stopping = false;
  CloseHandle(m_hThread);
  m_hThread = nullptr;
  return setError(result == WAIT_OBJECT_0 ? 0 : static_cast<LONG>(ERROR_TIMEOUT));
}

DWORD CSerialEx::ThreadProc(LPVOID self)
{
  return static_cast<CSerialEx*>(self)->listen();
}

DWORD CSerialEx::listen()
{
  while (!m_stopping) {
    const LONG waited = waitEvent();
    // A failed wait ends the thread with the error as its exit code instead of retrying in a tight
    // loop.
    if (waited != 0) return static_cast<DWORD>(waited);
    // The wait also returns successfully when stopListener sets the mask, so the flag is tested
    // again before the result is treated as an event.
    if (m_stopping) break;
    const DWORD events = takeEvents();
    const DWORD lineErrors = GetError();
    if (events != 0) OnEvent(events, lineErrors);
  }
  return 0;
}

void CSerialEx::OnEvent(DWORD events, DWORD lineErrors)
{
  if (lineErrors != 0) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_SERIAL, "Keyboard COM: An internal error occurred.");
    // Purging discards bytes already received, so the drain below then finds only what arrived
    // afterwards.
    Purge();
  }
  if (events & EV_BREAK) {
    BLOG(LOG_LEVEL_WARNING, LOG_PREFIX_SERIAL, "Keyboard COM: Break detected on input.");
    Purge();
  }
  if (events & EV_ERR) {
    BLOG(LOG_LEVEL_WARNING, LOG_PREFIX_SERIAL, "Keyboard COM: A line-status error occurred.");
    Purge();
  }
  if (events & EV_RXFLAG) {
    BLOG(LOG_LEVEL_WARNING, LOG_PREFIX_SERIAL, "Keyboard COM: Event character has been received.");
    Purge();
  }
  if (events & EV_RING) BLOG(LOG_LEVEL_WARNING, LOG_PREFIX_SERIAL, "Keyboard COM: Ring detected.");
  if (events & EV_TXEMPTY) BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_SERIAL, "Keyboard COM: All data is send.");
  if (events & EV_CTS) BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_SERIAL, "Keyboard COM: CTS signal change %d.", getCts());
  if (events & EV_DSR) BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_SERIAL, "Keyboard COM: DSR signal change %d.", getDsr());
  if (events & EV_RLSD) BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_SERIAL, "Keyboard COM: RLSD signal change %d.", getRlsd());
  if ((events & EV_RXCHAR) == 0) return;
  // One event can stand for many bytes, so reading goes on until nothing is left: 40 buffered
  // bytes arrive as 16, 16 and 8, and an empty read ends the loop. This relies on the non-blocking
  // time-outs set by Open.
  BYTE buffer[kChunk];
  DWORD count = 0;
  while (Read(buffer, kChunk, &count) == 0 && count > 0 && m_callback) m_callback(buffer, count);
}
