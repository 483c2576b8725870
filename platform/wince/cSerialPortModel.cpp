/*
 * Implements the line logic of a serial port in memory: bytes from the far end enter through
 * receive() and wait in a queue that read() empties, while written bytes go to transmit(). One
 * mutex guards the settings, queue, mask and errors, and one condition variable wakes both reads
 * and event waits. Two generation counters tell a waiting thread that a purge or a mask change has
 * happened since its wait began.
 */
#include "platform/wince/cSerialPortModel.h"

#include "platform/clock/clock.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace {

using Steady = std::chrono::steady_clock;

DCB defaultSettings()
{
  DCB settings{};
  settings.DCBlength = sizeof(DCB);
  settings.BaudRate = 9600;
  settings.fBinary = 1;
  settings.ByteSize = 8;
  settings.Parity = NOPARITY;
  settings.StopBits = ONESTOPBIT;
  return settings;
}

// This combination makes a read return at once with whatever is buffered, even nothing.
bool isNonBlocking(const COMMTIMEOUTS& timeouts)
{
  return timeouts.ReadIntervalTimeout == MAXDWORD && timeouts.ReadTotalTimeoutMultiplier == 0 &&
         timeouts.ReadTotalTimeoutConstant == 0;
}

// When a read of `size` bytes gives up waiting for the whole count; nothing for no limit.
std::optional<Steady::time_point> totalDeadline(const COMMTIMEOUTS& timeouts, DWORD size)
{
  if (timeouts.ReadTotalTimeoutMultiplier == 0 && timeouts.ReadTotalTimeoutConstant == 0) return std::nullopt;
  // Computed in 64 bits because the product can pass 32: a multiplier of 10, a size of 100 and a
  // constant of 50 give 1050 ms.
  const uint64_t ms = uint64_t{timeouts.ReadTotalTimeoutMultiplier} * size + timeouts.ReadTotalTimeoutConstant;
  return clock_deadline(static_cast<uint32_t>(std::min<uint64_t>(ms, MAXDWORD - 1)));
}

bool hasIntervalLimit(const COMMTIMEOUTS& timeouts)
{
  return timeouts.ReadIntervalTimeout != 0 && timeouts.ReadIntervalTimeout != MAXDWORD;
}

// The plain settings calls: one copy under the port's lock.
template <class T>
DWORD copyLocked(std::mutex& lock, T& to, const T& from)
{
  std::lock_guard<std::mutex> guard(lock);
  to = from;
  return ERROR_SUCCESS;
}

}  // namespace

cSerialPortModel::cSerialPortModel() : m_settings(defaultSettings()) {}

void cSerialPortModel::receive(const void* data, size_t size)
{
  std::lock_guard<std::mutex> guard(m_lock);
  // A closed port has no driver listening: the bytes are lost on the line.
  if (!m_open || size == 0) return;
  const auto* bytes = static_cast<const uint8_t*>(data);
  // setQueueSizes() can lower the limit below what is already queued, and a plain subtraction
  // would then wrap. With a limit of 4096 and 4090 bytes held, 10 new bytes leave room for 6; the
  // other 4 are dropped and set CE_RXOVER.
  const size_t room = m_receiveLimit > m_received.size() ? m_receiveLimit - m_received.size() : 0;
  const size_t taken = std::min(size, room);
  m_received.insert(m_received.end(), bytes, bytes + taken);
  DWORD events = taken > 0 ? EV_RXCHAR : 0;
  // Searches only the bytes that were kept, so an event character lost to overflow raises no
  // EV_RXFLAG.
  if (std::find(bytes, bytes + taken, static_cast<uint8_t>(m_settings.EvtChar)) != bytes + taken) events |= EV_RXFLAG;
  if (taken < size) {
    m_lineErrors |= CE_RXOVER;
    events |= EV_ERR;
  }
  raiseLocked(events);
}

void cSerialPortModel::raiseEvents(DWORD events, DWORD lineErrors)
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_lineErrors |= lineErrors;
  raiseLocked(events);
}

void cSerialPortModel::setModemStatus(DWORD status)
{
  std::lock_guard<std::mutex> guard(m_lock);
  // The exclusive or leaves just the lines that differ, so setting the same status again raises
  // nothing.
  const DWORD changed = m_modemStatus ^ status;
  m_modemStatus = status;
  DWORD events = 0;
  if (changed & MS_CTS_ON) events |= EV_CTS;
  if (changed & MS_DSR_ON) events |= EV_DSR;
  if (changed & MS_RLSD_ON) events |= EV_RLSD;
  raiseLocked(events);
}

void cSerialPortModel::raiseLocked(DWORD events)
{
  // The wake is not tied to the mask: reads wait on the same condition variable and need it even
  // when no event is recorded.
  m_pendingEvents |= events & m_mask;
  m_changed.notify_all();
}

DWORD cSerialPortModel::open(DWORD, DWORD)
{
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_open) return ERROR_ACCESS_DENIED;
  m_open = true;
  // The modem status and the receive limit are not reset here, so they carry over from one open to
  // the next.
  m_settings = defaultSettings();
  m_timeouts = COMMTIMEOUTS{};
  m_mask = 0;
  m_pendingEvents = 0;
  m_lineErrors = 0;
  m_received.clear();
  return ERROR_SUCCESS;
}

void cSerialPortModel::close()
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_open = false;
  m_received.clear();
}

DWORD cSerialPortModel::read(void* buffer, DWORD size, DWORD& done)
{
  auto* out = static_cast<uint8_t*>(buffer);
  done = 0;
  std::unique_lock<std::mutex> lock(m_lock);
  // The time-outs are fixed when the read starts; a later setTimeouts() affects the next read.
  const COMMTIMEOUTS timeouts = m_timeouts;
  const std::optional<Steady::time_point> total = totalDeadline(timeouts, size);
  // Comparing against a snapshot means an abort ends the reads already waiting but not one that
  // starts afterwards.
  const unsigned since = m_purgeGeneration;
  for (;;) {
    while (done < size && !m_received.empty()) {
      out[done++] = m_received.front();
      m_received.pop_front();
    }
    // Checked after the queue is drained, so bytes already there are delivered even when the read
    // is aborted. A size of 0 returns here at once.
    if (done == size || isNonBlocking(timeouts) || readBroken(since)) return ERROR_SUCCESS;
    std::optional<Steady::time_point> until = total;
    // The interval limit applies only once a byte has arrived, and restarts on each round. With an
    // interval of 20 ms and a total of 1000 ms, a read that got its first bytes at 100 ms ends at
    // about 120 ms if nothing follows.
    if (done > 0 && hasIntervalLimit(timeouts)) {
      const Steady::time_point gap = clock_deadline(timeouts.ReadIntervalTimeout);
      until = until ? std::min(*until, gap) : gap;
    }
    const auto arrived = [&] { return !m_received.empty() || readBroken(since); };
    if (!until) {
      m_changed.wait(lock, arrived);
    } else if (!m_changed.wait_until(lock, *until, arrived)) {
      // Running out of time is a success with a short count, so callers must look at done.
      return ERROR_SUCCESS;
    }
  }
}

DWORD cSerialPortModel::write(const void* data, DWORD size, DWORD& done)
{
  // Called before the lock is taken: a far end that answers with receive() would otherwise
  // deadlock on the same mutex.
  transmit(static_cast<const uint8_t*>(data), size);
  done = size;
  std::lock_guard<std::mutex> guard(m_lock);
  raiseLocked(EV_TXEMPTY);
  return ERROR_SUCCESS;
}

void cSerialPortModel::transmit(const uint8_t*, size_t) {}

DWORD cSerialPortModel::configureLine(const DCB&)
{
  return ERROR_SUCCESS;
}

DWORD cSerialPortModel::setQueueSizes(DWORD inQueue)
{
  std::lock_guard<std::mutex> guard(m_lock);
  // A size of 0 keeps the current limit.
  if (inQueue > 0) m_receiveLimit = inQueue;
  return ERROR_SUCCESS;
}

DWORD cSerialPortModel::getState(DCB& settings) const
{
  return copyLocked(m_lock, settings, m_settings);
}

DWORD cSerialPortModel::setState(const DCB& settings)
{
  if (settings.BaudRate == 0 || settings.ByteSize < 5 || settings.ByteSize > 8 || settings.Parity > SPACEPARITY ||
      settings.StopBits > TWOSTOPBITS) {
    return ERROR_INVALID_PARAMETER;
  }
  // The wire goes first, so settings it refuses are never stored and getState() keeps reporting
  // the old ones.
  const DWORD error = configureLine(settings);
  if (error != ERROR_SUCCESS) return error;
  return copyLocked(m_lock, m_settings, settings);
}

DWORD cSerialPortModel::getTimeouts(COMMTIMEOUTS& timeouts) const
{
  return copyLocked(m_lock, timeouts, m_timeouts);
}

DWORD cSerialPortModel::setTimeouts(const COMMTIMEOUTS& timeouts)
{
  return copyLocked(m_lock, m_timeouts, timeouts);
}

DWORD cSerialPortModel::setMask(DWORD mask)
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_mask = mask;
  m_pendingEvents = 0;
  // Releases a waitEvent() in progress, even when the new mask equals the old one.
  ++m_maskGeneration;
  m_changed.notify_all();
  return ERROR_SUCCESS;
}

DWORD cSerialPortModel::getMask(DWORD& mask) const
{
  return copyLocked(m_lock, mask, m_mask);
}

DWORD cSerialPortModel::waitEvent(DWORD& events)
{
  std::unique_lock<std::mutex> lock(m_lock);
  // With an empty mask raiseLocked() records nothing, so the wait could only end by a mask change.
  if (m_mask == 0) return ERROR_INVALID_PARAMETER;
  const unsigned since = m_maskGeneration;
  m_changed.wait(lock, [&] { return m_pendingEvents != 0 || m_maskGeneration != since; });
  // Events recorded before the call are returned at once and then cleared. A wait ended by
  // setMask() reports 0 and leaves the pending events for the next wait under the new mask.
  events = m_maskGeneration == since ? m_pendingEvents : 0;
  if (m_maskGeneration == since) m_pendingEvents = 0;
  return ERROR_SUCCESS;
}

DWORD cSerialPortModel::purge(DWORD flags)
{
  std::lock_guard<std::mutex> guard(m_lock);
  if (flags & PURGE_RXCLEAR) m_received.clear();
  // PURGE_RXABORT ends waiting reads with ERROR_SUCCESS and the bytes they have so far; it does
  // not empty the queue.
  if (flags & PURGE_RXABORT) {
    ++m_purgeGeneration;
    m_changed.notify_all();
  }
  return ERROR_SUCCESS;
}

DWORD cSerialPortModel::clearError(DWORD& errors, COMSTAT* status)
{
  std::lock_guard<std::mutex> guard(m_lock);
  errors = m_lineErrors;
  // Reading the errors clears them, so each is reported once.
  m_lineErrors = 0;
  if (status != nullptr) {
    *status = COMSTAT{};
    status->cbInQue = static_cast<DWORD>(m_received.size());
  }
  return ERROR_SUCCESS;
}

DWORD cSerialPortModel::modemStatus(DWORD& status) const
{
  return copyLocked(m_lock, status, m_modemStatus);
}
