/*
 * Plays a channel through waveOut with a ring of short buffers. The feeder thread takes a free
 * buffer, fills it from the channel and writes it to the device; the device's done notice frees
 * it, advances the heard position and fires syncs. m_deviceMutex guards the device calls and
 * m_mutex the state and queues; where both are needed the device mutex is taken first. The done
 * notice takes only m_mutex, so that one must not be held during waveOutReset or waveOutWrite. A
 * reset raises m_generation, by which the feeder recognises data it read too early.
 */
#include "platform/bass/cBassOutput.h"

#include "platform/bass/bass_state.h"
#include "platform/bass/cBassChannel.h"
#include "platform/bass/cBassDispatcher.h"
#include "platform/clock/clock.h"

#include <algorithm>

namespace {
constexpr DWORD kBufferMs = 50;
constexpr DWORD kBufferCount = 6;
constexpr DWORD kMaxBufferCount = 128;
} // namespace

DWORD cBassOutput::queuedMs() { return kBufferMs * kBufferCount; }

DWORD cBassOutput::bufferMs() { return kBufferMs; }

cBassOutput::cBassOutput(cBassChannel& channel) : m_channel(channel) {
  // At 44100 Hz a buffer holds 44100 * 50 / 1000 = 2205 frames, in stereo 8820 bytes. At least one
  // frame is kept for very low rates.
  size_t frames = std::max<size_t>(1, channel.freq() * kBufferMs / 1000);
  // When program time runs faster than the host's, the queue keeps the same host-time margin
  // against a feeder that is late to run.
  DWORD count = std::min<DWORD>(kBufferCount * clock_time_scale(), kMaxBufferCount);
  for (DWORD i = 0; i < count; ++i) {
    auto buffer = std::make_unique<sBuffer>();
    buffer->data.resize(frames * channel.frameBytes());
    m_free.push_back(buffer.get());
    m_buffers.push_back(std::move(buffer));
  }
  // Started last, as the feeder uses the buffers at once.
  m_feeder = std::thread([this] { feed(); });
}

cBassOutput::~cBassOutput() {
  if (m_feeder.joinable()) {
    halt();
    finish();
  }
}

BOOL cBassOutput::play(bool restart) {
  std::lock_guard<std::mutex> device(m_deviceMutex);
  if (!openDevice()) return bass_fail(BASS_ERROR_DEVICE, FALSE);
  bool drained, needSeek, paused;
  QWORD played;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    drained = m_drained;
    needSeek = m_needSeek;
    paused = m_state == BASS_ACTIVE_PAUSED;
    played = m_played;
  }
  // A stream that played to its end starts over even without restart, but then a source that
  // cannot go back is no error. After a stop the source, which had been read ahead, is first
  // returned to the heard position.
  if (restart || drained) {
    if (!reposition(0) && restart) return bass_fail(BASS_ERROR_POSITION, FALSE);
  } else if (needSeek) {
    reposition(played);
  }
  if (paused) waveOutRestart(m_device);
  std::lock_guard<std::mutex> lock(m_mutex);
  bool starving = m_queued.empty() && m_channel.waitingForData();
  // Set only after repositioning: from the stopped state the feeder begins to read here.
  m_state = starving ? BASS_ACTIVE_STALLED : BASS_ACTIVE_PLAYING;
  m_wake.notify_all();
  return bass_ok(TRUE);
}

BOOL cBassOutput::pause() {
  std::lock_guard<std::mutex> device(m_deviceMutex);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state == BASS_ACTIVE_STOPPED) return bass_fail(BASS_ERROR_NOPLAY, FALSE);
    if (m_state == BASS_ACTIVE_PAUSED) return bass_fail(BASS_ERROR_ALREADY, FALSE);
  }
  waveOutPause(m_device);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_state = BASS_ACTIVE_PAUSED;
  return bass_ok(TRUE);
}

BOOL cBassOutput::stop() {
  {
    std::lock_guard<std::mutex> device(m_deviceMutex);
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // Set before the reset, so the feeder does not refill the buffers that it frees.
      m_state = BASS_ACTIVE_STOPPED;
    }
    resetDevice();
  }
  if (m_channel.flags() & BASS_STREAM_AUTOFREE) {
    // The job carries the handle and not this object, which may be gone by the time it runs.
    DWORD handle = m_channel.handle();
    cBassDispatcher::instance().post([handle] { BASS_StreamFree(handle); });
  }
  return bass_ok(TRUE);
}

BOOL cBassOutput::setPosition(QWORD pos) {
  std::lock_guard<std::mutex> device(m_deviceMutex);
  DWORD was;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    was = m_state;
  }
  bool moved = reposition(pos);
  // The feeder also fills buffers while paused, so the device is held again before the device
  // mutex lets it write.
  if (was == BASS_ACTIVE_PAUSED && m_device) waveOutPause(m_device);
  std::lock_guard<std::mutex> lock(m_mutex);
  if (was == BASS_ACTIVE_STALLED) m_state = BASS_ACTIVE_PLAYING;
  m_wake.notify_all();
  return moved ? bass_ok(TRUE) : bass_fail(BASS_ERROR_POSITION, FALSE);
}

DWORD cBassOutput::state() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_state;
}

QWORD cBassOutput::position() {
  std::lock_guard<std::mutex> device(m_deviceMutex);
  return playedPosition();
}

// Reports a stall only when nothing is left to hear. With buffers still queued, onDone decides
// when the last one finishes.
void cBassOutput::stallCheck() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_queued.empty() || m_state != BASS_ACTIVE_PLAYING || m_sourceEnded) return;
  m_state = BASS_ACTIVE_STALLED;
  m_channel.syncs().fire(m_channel.handle(), BASS_SYNC_STALL, 0);
}

// Stops the sound and tells the feeder to quit without waiting for it; it may still be inside a
// read, and finish is what joins it.
void cBassOutput::halt() {
  std::lock_guard<std::mutex> device(m_deviceMutex);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_quit = true;
    m_state = BASS_ACTIVE_STOPPED;
  }
  m_wake.notify_all();
  resetDevice();
}

void cBassOutput::finish() {
  // Joined before the device mutex is taken, because the feeder needs that mutex to complete its
  // round.
  if (m_feeder.joinable()) m_feeder.join();
  std::lock_guard<std::mutex> device(m_deviceMutex);
  if (!m_device) return;
  for (auto& buffer : m_buffers) waveOutUnprepareHeader(m_device, &buffer->header, sizeof(WAVEHDR));
  waveOutClose(m_device);
  m_device = nullptr;
}

// The device is opened at the first play, in the source's own format, and kept until freeing.
bool cBassOutput::openDevice() {
  if (m_device) return true;
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = static_cast<WORD>(m_channel.chans());
  format.nSamplesPerSec = m_channel.freq();
  format.nAvgBytesPerSec = m_channel.freq() * m_channel.frameBytes();
  format.nBlockAlign = static_cast<WORD>(m_channel.frameBytes());
  format.wBitsPerSample = 16;
  HWAVEOUT device = nullptr;
  if (waveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(&onDevice),
                  reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION) != MMSYSERR_NOERROR)
    return false;
  for (auto& buffer : m_buffers) {
    buffer->header.lpData = buffer->data.data();
    buffer->header.dwBufferLength = static_cast<DWORD>(buffer->data.size());
    waveOutPrepareHeader(device, &buffer->header, sizeof(WAVEHDR));
  }
  // The feeder's wait condition reads m_device under this mutex, so it is published only when the
  // headers are prepared.
  std::lock_guard<std::mutex> lock(m_mutex);
  m_device = device;
  return true;
}

// Drops what is queued; the position stays at what had been heard, and the source is moved
// back there before playing on. The device mutex is held.
void cBassOutput::resetDevice() {
  if (!m_device) return;
  // Must come before the reset, which sets the device's own count back to zero.
  QWORD heard = playedPosition();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The reset returns the queued buffers through onDone; this flag keeps it from counting them
    // as heard or firing their syncs.
    m_resetting = true;
    ++m_generation;
  }
  waveOutReset(m_device);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_resetting = false;
  for (sBuffer* buffer : m_queued) m_free.push_back(buffer);
  m_queued.clear();
  // Starts again from zero together with the device's count.
  m_written = 0;
  m_played = heard;
  m_needSeek = true;
  m_wake.notify_all();
}

// The device mutex is held, so the written count and the queue change only by done notices.
QWORD cBassOutput::playedPosition() {
  uint64_t consumed = m_written;
  MMTIME time{};
  time.wType = TIME_BYTES;
  if (m_device && waveOutGetPosition(m_device, &time, sizeof(time)) == MMSYSERR_NOERROR) {
    // The device counts in 32 bits; what it lags behind the written count is small.
    DWORD lag = static_cast<DWORD>(m_written) - time.u.cb;
    consumed = m_written - lag;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const sBuffer* buffer : m_queued) {
    if (consumed >= buffer->deviceEnd) continue;
    uint64_t start = buffer->deviceEnd - buffer->header.dwBufferLength;
    // The source end lies before the start when a loop went back to 0 within this buffer; nothing
    // can be interpolated then.
    if (consumed <= start || buffer->sourceEnd < buffer->sourceStart) return buffer->sourceStart;
    // Source and device bytes may differ in scale, so the heard share is applied to the source
    // span. Halfway through a buffer that covers source bytes 20000 to 28820 gives 24410, cut to
    // 24408 for 4-byte frames.
    double part = static_cast<double>(consumed - start) / buffer->header.dwBufferLength;
    auto pos = buffer->sourceStart +
               static_cast<QWORD>(part * static_cast<double>(buffer->sourceEnd - buffer->sourceStart));
    return pos - pos % m_channel.frameBytes();
  }
  return m_queued.empty() ? m_played : m_queued.back()->sourceEnd;
}

// The device mutex is held.
bool cBassOutput::reposition(QWORD pos) {
  resetDevice();
  bool moved = m_channel.seekSource(pos);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_sourceEnded = false;
  m_drained = false;
  m_needSeek = false;
  m_played = moved ? pos : m_channel.sourcePosition();
  m_wake.notify_all();
  return moved;
}

// Needs m_mutex. Paused counts as well, so that sound is ready when playing resumes.
bool cBassOutput::wantsData() const {
  return m_device && !m_sourceEnded && !m_free.empty() &&
         (m_state == BASS_ACTIVE_PLAYING || m_state == BASS_ACTIVE_STALLED || m_state == BASS_ACTIVE_PAUSED);
}

// A buffer ends where the next position sync lies, so the sync fires when that byte is heard.
size_t cBassOutput::chunkSize(QWORD from, size_t room) {
  QWORD next = m_channel.syncs().nextPosition(from);
  if (next == 0) return room;
  // With 4-byte frames and equal scales, a sync 4002 bytes ahead gives a buffer of 4000. The 2
  // bytes left would round to 0, so the clamp makes the next buffer one frame and the feeder still
  // moves on.
  auto want = static_cast<QWORD>(static_cast<double>(next - from) / m_channel.sourceBytesPerByte());
  want -= want % m_channel.frameBytes();
  return static_cast<size_t>(std::clamp<QWORD>(want, m_channel.frameBytes(), room));
}

void cBassOutput::feed() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_wake.wait(lock, [this] { return m_quit || wantsData(); });
    if (m_quit) return;
    sBuffer* buffer = m_free.back();
    m_free.pop_back();
    // Remembered because the read below runs without a lock, during which a stop or seek can reset
    // the device.
    unsigned generation = m_generation;
    lock.unlock();

    auto* target = reinterpret_cast<uint8_t*>(buffer->data.data());
    sBassPull got = m_channel.pull(target, chunkSize(m_channel.sourcePosition(), buffer->data.size()));
    if (got.ended && (m_channel.flags() & BASS_SAMPLE_LOOP) && m_channel.seekSource(0)) {
      m_channel.syncs().fire(m_channel.handle(), BASS_SYNC_END, 0);
      got.ended = false;
    }

    std::lock_guard<std::mutex> device(m_deviceMutex);
    lock.lock();
    // A stop, seek or reset since the read makes its data stale.
    if (m_quit || generation != m_generation || got.bytes <= 0 || m_state == BASS_ACTIVE_STOPPED) {
      m_free.push_back(buffer);
      // The end is noted only in a round that brought no bytes and was not overtaken by a reset;
      // data that arrives with the end is queued first.
      if (got.ended && !m_quit && generation == m_generation && m_state != BASS_ACTIVE_STOPPED) endOfSource();
      continue;
    }
    queue(buffer, got.bytes, m_channel.sourcePosition());
    // Released for the write, as the done notice needs it. The device mutex stays held, so no
    // reset can slip in between queueing and writing.
    lock.unlock();
    m_channel.tap(buffer->data.data(), static_cast<size_t>(got.bytes));
    waveOutWrite(m_device, &buffer->header, sizeof(WAVEHDR));
    lock.lock();
  }
}

// Both mutexes are held.
void cBassOutput::queue(sBuffer* buffer, long bytes, QWORD sourceEnd) {
  buffer->sourceStart = m_queued.empty() ? m_played : m_queued.back()->sourceEnd;
  buffer->sourceEnd = sourceEnd;
  m_written += static_cast<uint64_t>(bytes);
  buffer->deviceEnd = m_written;
  buffer->header.dwBufferLength = static_cast<DWORD>(bytes);
  buffer->header.dwFlags &= ~WHDR_DONE;
  m_queued.push_back(buffer);
  if (m_state != BASS_ACTIVE_STALLED) return;
  m_state = BASS_ACTIVE_PLAYING;
  m_channel.syncs().fire(m_channel.handle(), BASS_SYNC_STALL, 1);
}

// m_mutex is held.
void cBassOutput::endOfSource() {
  m_sourceEnded = true;
  if (m_queued.empty()) drained();
}

// m_mutex is held: the last byte has been heard.
void cBassOutput::drained() {
  m_drained = true;
  m_state = BASS_ACTIVE_STOPPED;
  DWORD handle = m_channel.handle();
  m_channel.syncs().fire(handle, BASS_SYNC_END, 0);
  if (m_channel.flags() & BASS_STREAM_AUTOFREE)
    cBassDispatcher::instance().post([handle] { BASS_StreamFree(handle); });
}

// Buffers finish in the order they were written, so the front one is meant. The position jumps to
// its end, and the syncs between the old and the new position fire.
void cBassOutput::onDone() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_queued.empty()) return;
  sBuffer* buffer = m_queued.front();
  m_queued.pop_front();
  m_free.push_back(buffer);
  m_wake.notify_all();
  if (m_resetting) return;
  QWORD before = m_played;
  m_played = buffer->sourceEnd;
  m_channel.syncs().firePositions(m_channel.handle(), before, m_played);
  if (!m_queued.empty()) return;
  if (m_sourceEnded) {
    drained();
  } else if (m_state == BASS_ACTIVE_PLAYING && m_channel.waitingForData()) {
    m_state = BASS_ACTIVE_STALLED;
    m_channel.syncs().fire(m_channel.handle(), BASS_SYNC_STALL, 0);
  }
}

void cBassOutput::onDevice(HWAVEOUT, UINT msg, DWORD_PTR instance, DWORD_PTR, DWORD_PTR) {
  // waveOut functions must not be called from this callback, so onDone only updates the queues and
  // wakes the feeder.
  if (msg == WOM_DONE) reinterpret_cast<cBassOutput*>(instance)->onDone();
}
