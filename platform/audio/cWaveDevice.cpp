/*
 * Drains a queue of caller-owned headers with one worker thread per device. Over a paced port the
 * playhead's byte position decides when the head is due, and its bytes are transferred in one go
 * at that moment; over a blocking port the thread moves small pieces with the state lock released.
 * Headers go back through returnHeaders, which settles what is due, applies the caller's change
 * and sends the notices after releasing m_state but still under m_delivery. Lock order is
 * m_delivery, then m_state; the registry lock is not held together with either.
 */
#include "platform/audio/cWaveDevice.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/audio/pcm_convert.h"
#include "platform/audio/wav_file.h"
#include "platform/audio/wave_ports.h"
#include "platform/wince/events.h"

namespace {

using Steady = std::chrono::steady_clock;

constexpr DWORD kFullVolume = 0xFFFFFFFFu;
// Masks the open flags down to the callback kind, so deliver can compare m_flags with the
// CALLBACK_ values directly.
constexpr DWORD kCallbackKind = 0x00070000;
// A blocking port is fed in pieces of about 20 ms, so pause and reset act quickly.
constexpr uint32_t kBlockingPiecesPerSecond = 50;

std::mutex g_registryLock;
// Handles are looked up as given, before anything of them is read: a closed one is refused.
// Never destroyed: a device may still be closed by a thread that outlives static destruction.
std::set<const sWaveDevice*>& registry()
{
  static auto* devices = new std::set<const sWaveDevice*>;
  return *devices;
}

}  // namespace

cWaveDevice::cWaveDevice(eDirection direction, const WAVEFORMATEX& format, std::unique_ptr<iWavePort> port,
                         DWORD_PTR callback, DWORD_PTR instance, DWORD flags)
    : m_direction(direction),
      m_format(format),
      m_port(std::move(port)),
      m_paced(m_port->paced()),
      m_callback(callback),
      m_instance(instance),
      m_flags(flags & kCallbackKind),
      m_playhead(format.nAvgBytesPerSec, format.nBlockAlign),
      m_paused(direction == eInput)
{
  // Rounded down to whole frames but never below one, so runBlocking always advances. At 11025 Hz
  // mono 16-bit, 22050 / 50 = 441 bytes becomes 440.
  const uint32_t piece = format.nAvgBytesPerSec / kBlockingPiecesPerSecond;
  m_scratch.resize(std::max<uint32_t>(piece - piece % format.nBlockAlign, format.nBlockAlign));
  // Started last, because run() uses the lock, the queue and m_scratch at once.
  m_thread = std::thread([this] { run(); });
}

cWaveDevice::~cWaveDevice()
{
  {
    // Set under m_state, so the worker cannot miss it between testing m_quit and going to sleep.
    std::lock_guard<std::mutex> guard(m_state);
    m_quit = true;
  }
  m_wake.notify_all();
  m_thread.join();
}

cWaveDevice* cWaveDevice::find(sWaveDevice* handle, eDirection direction)
{
  std::lock_guard<std::mutex> guard(g_registryLock);
  // The pointer is compared by address before anything behind it is read; the direction is checked
  // after that, so an input handle is refused by an output call.
  if (!handle || registry().count(handle) == 0)
    return nullptr;
  auto* device = static_cast<cWaveDevice*>(handle);
  return device->m_direction == direction ? device : nullptr;
}

MMRESULT cWaveDevice::open(eDirection direction, sWaveDevice** handle, UINT deviceId, const WAVEFORMATEX* format,
                           DWORD_PTR callback, DWORD_PTR instance, DWORD flags)
{
  if (!handle || !format)
    return MMSYSERR_INVALPARAM;
  // There is a single device, number 0, and the mapper id leads to the same one.
  if (deviceId != 0 && deviceId != WAVE_MAPPER)
    return MMSYSERR_BADDEVICEID;
  if (!wav_format_supported(*format))
    return WAVERR_BADFORMAT;
  auto port = direction == eOutput ? open_output_port(*format) : open_input_port(*format);
  auto* device = new cWaveDevice(direction, *format, std::move(port), callback, instance, flags);
  *handle = device;
  // Comes after the handle is stored, because the open notice may run a callback that already uses
  // it.
  device->announce();
  return MMSYSERR_NOERROR;
}

MMRESULT cWaveDevice::closeAndDelete(sWaveDevice* handle, eDirection direction)
{
  cWaveDevice* device = find(handle, direction);
  if (!device)
    return MMSYSERR_INVALHANDLE;
  // The close notice is sent from a live object, and a refused close leaves the device usable with
  // its queue intact.
  const MMRESULT result = device->close();
  if (result == MMSYSERR_NOERROR)
    delete device;
  return result;
}

void cWaveDevice::announce()
{
  {
    // Registered before the open notice, so that find() accepts the handle inside the callback.
    std::lock_guard<std::mutex> guard(g_registryLock);
    registry().insert(this);
  }
  std::lock_guard<std::recursive_mutex> delivery(m_delivery);
  deliver(m_direction == eOutput ? WOM_OPEN : WIM_OPEN, nullptr);
}

MMRESULT cWaveDevice::prepare(WAVEHDR* header, UINT size)
{
  if (!header || size < sizeof(WAVEHDR) || (!header->lpData && header->dwBufferLength))
    return MMSYSERR_INVALPARAM;
  // The worker changes dwFlags under m_state too when it returns a header, so the flag updates
  // here need the same lock.
  std::lock_guard<std::mutex> guard(m_state);
  header->dwFlags |= WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT cWaveDevice::unprepare(WAVEHDR* header, UINT size)
{
  if (!header || size < sizeof(WAVEHDR))
    return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> guard(m_state);
  // Until the header comes back the queue holds its address and the port may still use its data.
  if (header->dwFlags & WHDR_INQUEUE)
    return WAVERR_STILLPLAYING;
  header->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT cWaveDevice::queue(WAVEHDR* header, UINT size)
{
  if (!header || size < sizeof(WAVEHDR))
    return MMSYSERR_INVALPARAM;
  {
    std::lock_guard<std::mutex> guard(m_state);
    if (!(header->dwFlags & WHDR_PREPARED))
      return WAVERR_UNPREPARED;
    if (header->dwFlags & WHDR_INQUEUE)
      return WAVERR_STILLPLAYING;
    // WHDR_INQUEUE is tested and set under one lock, so a header cannot be queued twice.
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    header->dwBytesRecorded = 0;
    header->lpNext = nullptr;
    m_queue.push_back(header);
    m_queuedBytes += usable(header);
    // Starts the clock at the time of the write, not when the worker happens to wake.
    if (!m_paused && m_paced)
      m_playhead.start(Steady::now());
  }
  m_wake.notify_all();
  return MMSYSERR_NOERROR;
}

MMRESULT cWaveDevice::pause()
{
  // Output keeps its head queued, so a blocking piece in flight still counts when it ends. Input
  // gives back the partly filled head, but a second stop while already paused returns nothing
  // more.
  returnHeaders([this](cPlayhead::tTime now, tNotices& notices) {
    if (m_direction == eInput && !m_paused)
      finishPartialHeadLocked(now, notices);
    m_playhead.stop(now, m_headStart + m_queuedBytes);
    m_paused = true;
  });
  return MMSYSERR_NOERROR;
}

MMRESULT cWaveDevice::resume()
{
  {
    std::lock_guard<std::mutex> guard(m_state);
    m_paused = false;
    // With an empty queue the clock stays stopped until queue() starts it, so idle time is not
    // counted as played.
    if (m_paced && !m_queue.empty())
      m_playhead.start(Steady::now());
  }
  m_wake.notify_all();
  return MMSYSERR_NOERROR;
}

MMRESULT cWaveDevice::reset()
{
  // Headers already due come back complete, the current one with what it has moved so far, and the
  // rest with 0 bytes.
  returnHeaders([this](cPlayhead::tTime now, tNotices& notices) {
    if (!m_queue.empty())
      finishPartialHeadLocked(now, notices);
    while (!m_queue.empty())
      finishHeadLocked(0, false, notices);
    // Positions are cleared after the loop, since finishHeadLocked advances m_headStart.
    m_playhead.reset();
    m_headStart = 0;
    m_queuedBytes = 0;
    m_moved = 0;
    m_paused = m_direction == eInput;
  });
  return MMSYSERR_NOERROR;
}

MMRESULT cWaveDevice::position(MMTIME* time, UINT size)
{
  if (!time || size < sizeof(MMTIME))
    return MMSYSERR_INVALPARAM;
  uint64_t bytes;
  {
    std::lock_guard<std::mutex> guard(m_state);
    bytes = positionLocked(Steady::now());
  }
  // At 22050 Hz mono 16-bit, 88200 bytes read as 44100 samples or 2000 ms. For any other unit
  // wType is rewritten to TIME_BYTES, so the caller must look at it again.
  switch (time->wType) {
    case TIME_SAMPLES:
      time->u.sample = static_cast<DWORD>(bytes / m_format.nBlockAlign);
      break;
    case TIME_MS:
      time->u.ms = static_cast<DWORD>(bytes * 1000 / m_format.nAvgBytesPerSec);
      break;
    default:
      time->wType = TIME_BYTES;
      time->u.cb = static_cast<DWORD>(bytes);
      break;
  }
  return MMSYSERR_NOERROR;
}

// A blocking port picks the new level up with its next piece. A paced port scales a header when it
// is handed back, so a change halfway through applies to all of that header.
MMRESULT cWaveDevice::setVolume(DWORD volume)
{
  std::lock_guard<std::mutex> guard(m_state);
  m_volume = volume;
  return MMSYSERR_NOERROR;
}

DWORD cWaveDevice::volume() const
{
  std::lock_guard<std::mutex> guard(m_state);
  return m_volume;
}

MMRESULT cWaveDevice::close()
{
  {
    std::lock_guard<std::mutex> guard(m_state);
    if (!m_queue.empty())
      return WAVERR_STILLPLAYING;
  }
  {
    std::lock_guard<std::mutex> guard(g_registryLock);
    // Unregistered before the notice, so calls made with this handle from the close callback are
    // refused.
    registry().erase(this);
  }
  // Waits for a worker that has emptied the queue but is still delivering, which keeps the close
  // notice behind the done notices.
  std::lock_guard<std::recursive_mutex> delivery(m_delivery);
  deliver(m_direction == eOutput ? WOM_CLOSE : WIM_CLOSE, nullptr);
  return MMSYSERR_NOERROR;
}

void cWaveDevice::run()
{
  tLock lock(m_state);
  if (m_paced)
    runPaced(lock);
  else
    runBlocking(lock);
}

void cWaveDevice::runPaced(tLock& lock)
{
  while (!m_quit) {
    if (m_paused || m_queue.empty()) {
      // No predicate is needed, because the loop tests the state again after every wake.
      m_wake.wait(lock);
      continue;
    }
    const auto now = Steady::now();
    m_playhead.start(now);
    const uint64_t headEnd = m_headStart + usable(m_queue.front());
    if (m_playhead.bytes(now) < headEnd) {
      // A new header, a pause or a reset ends this wait early, and the deadline is then worked out
      // afresh.
      m_wake.wait_until(lock, m_playhead.deadline(headEnd));
      continue;
    }
    // returnHeaders takes m_delivery before m_state, so entering it with m_state held would break
    // the lock order and lock m_state twice.
    lock.unlock();
    returnHeaders([](cPlayhead::tTime, tNotices&) {});
    lock.lock();
  }
}

void cWaveDevice::runBlocking(tLock& lock)
{
  while (!m_quit) {
    if (m_paused || m_queue.empty()) {
      m_wake.wait(lock);
      continue;
    }
    WAVEHDR* head = m_queue.front();
    const uint32_t headBytes = usable(head);
    // A header without a whole frame satisfies this at once and comes back without a transfer.
    if (m_headDone >= headBytes) {
      lock.unlock();
      returnHeaders([this, head, headBytes](cPlayhead::tTime, tNotices& notices) {
        // Checked again because a reset may have returned this head while the lock was open.
        if (!m_queue.empty() && m_queue.front() == head && m_headDone >= headBytes)
          finishHeadLocked(headBytes, false, notices);
      });
      lock.lock();
      continue;
    }
    // The port blocks at the card's pace; it works on a copy so that a reset meanwhile may
    // hand the header back to its owner.
    const uint32_t piece = std::min<uint32_t>(headBytes - m_headDone, static_cast<uint32_t>(m_scratch.size()));
    // The head pointer alone is not enough: its owner may have got the header back and queued it
    // again during the transfer.
    const uint64_t generation = m_generation;
    if (m_direction == eOutput) {
      std::memcpy(m_scratch.data(), head->lpData + m_headDone, piece);
      if (m_volume != kFullVolume)
        pcm_apply_volume(m_scratch.data(), piece, m_format.nChannels, m_volume);
    }
    lock.unlock();
    m_port->transfer(m_scratch.data(), piece);
    lock.lock();
    // A stale piece is neither counted nor copied into a buffer that has gone back to its owner.
    if (generation != m_generation || m_queue.empty() || m_queue.front() != head)
      continue;
    if (m_direction == eInput)
      std::memcpy(head->lpData + m_headDone, m_scratch.data(), piece);
    m_headDone += piece;
    m_moved += piece;
  }
}

void cWaveDevice::returnHeaders(const std::function<void(cPlayhead::tTime, tNotices&)>& change)
{
  tNotices notices;
  // Lock order: delivery before state, everywhere headers are returned.
  std::lock_guard<std::recursive_mutex> delivery(m_delivery);
  {
    std::lock_guard<std::mutex> guard(m_state);
    const auto now = Steady::now();
    // Settling first means a pause or reset does not cut short a header whose time has already
    // passed.
    settleLocked(now, notices);
    change(now, notices);
  }
  m_wake.notify_all();
  // Sent with m_state released, so a callback may call queue() or position() on this device.
  deliverAll(notices);
}

void cWaveDevice::settleLocked(cPlayhead::tTime now, tNotices& notices)
{
  if (!m_paced)
    return;
  // One late wake can return several headers. With heads of 768, 2 and 4410 bytes from 0, position
  // 1000 returns the first two, and the third waits for 5180.
  while (!m_queue.empty()) {
    const uint32_t headBytes = usable(m_queue.front());
    if (m_playhead.bytes(now) < m_headStart + headBytes)
      return;
    finishHeadLocked(headBytes, true, notices);
  }
  // Out of data: the position stays at the end of what was queued.
  m_playhead.stop(now, m_headStart);
}

void cWaveDevice::finishHeadLocked(uint32_t bytes, bool transfer, tNotices& notices)
{
  WAVEHDR* head = m_queue.front();
  if (transfer)
    transferLocked(head, 0, bytes);
  m_queue.pop_front();
  // The whole head leaves the queued total, but m_headStart moves by the bytes really used. An
  // 882-byte head cut at 400 makes the next one begin 400 further on.
  m_queuedBytes -= usable(head);
  m_headStart += bytes;
  m_headDone = 0;
  ++m_generation;
  if (m_direction == eInput)
    head->dwBytesRecorded = bytes;
  head->dwFlags = (head->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
  notices.push_back(head);
}

void cWaveDevice::finishPartialHeadLocked(cPlayhead::tTime now, tNotices& notices)
{
  if (m_queue.empty())
    return;
  if (!m_paced) {
    finishHeadLocked(m_headDone, false, notices);
    return;
  }
  // The playhead can stand before the head's start, so the unsigned difference is guarded, and it
  // is capped at the head's length. A head starting at 44100 with the playhead at 50000 gives 5900
  // bytes.
  const uint64_t reached = m_playhead.bytes(now);
  const uint32_t bytes = static_cast<uint32_t>(
      std::min<uint64_t>(reached > m_headStart ? reached - m_headStart : 0, usable(m_queue.front())));
  finishHeadLocked(bytes, true, notices);
  m_playhead.stop(now, m_headStart);
}

void cWaveDevice::transferLocked(WAVEHDR* header, uint32_t offset, uint32_t bytes)
{
  if (bytes == 0)
    return;
  auto* data = reinterpret_cast<uint8_t*>(header->lpData) + offset;
  if (m_direction == eInput || m_volume == kFullVolume) {
    m_port->transfer(data, bytes);
    return;
  }
  // Scaled in a copy, so the caller's samples keep their values.
  std::vector<uint8_t> scaled(data, data + bytes);
  pcm_apply_volume(scaled.data(), bytes, m_format.nChannels, m_volume);
  m_port->transfer(scaled.data(), bytes);
}

uint32_t cWaveDevice::usable(const WAVEHDR* header) const
{
  // Drops a trailing partial frame: 1001 bytes with 4-byte frames count as 1000.
  return header->dwBufferLength - header->dwBufferLength % m_format.nBlockAlign;
}

uint64_t cWaveDevice::positionLocked(cPlayhead::tTime now) const
{
  if (!m_paced)
    return m_moved;
  // The playhead can run past the data before the worker settles, so the position is capped at the
  // end of what is queued.
  return std::min(m_playhead.bytes(now), m_headStart + m_queuedBytes);
}

void cWaveDevice::deliver(UINT message, WAVEHDR* header)
{
  // Without a callback, or with another callback kind, nothing is sent. An event carries neither
  // message nor header, so open and close signal it just as a finished buffer does.
  if (m_flags == CALLBACK_FUNCTION && m_callback) {
    reinterpret_cast<waveOutProc>(m_callback)(this, message, m_instance, reinterpret_cast<DWORD_PTR>(header), 0);
  } else if (m_flags == CALLBACK_EVENT && m_callback) {
    SetEvent(reinterpret_cast<HANDLE>(m_callback));
  }
}

void cWaveDevice::deliverAll(const tNotices& notices)
{
  const UINT message = m_direction == eOutput ? WOM_DONE : WIM_DATA;
  for (WAVEHDR* header : notices)
    deliver(message, header);
}
