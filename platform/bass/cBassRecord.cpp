/*
 * Records 16-bit PCM by cycling a few fixed blocks between the wave-input device and a recording
 * thread. The device callback only queues a filled block and wakes the thread, which processes it
 * and then gives it back to the device, or parks it as idle while recording is halted. State
 * changes and device calls are serialised by the device mutex, taken before the data mutex. The
 * data mutex is released around device calls because the callback needs it. Freeing must reset the
 * device, join the thread and only then close the device.
 */
#include "platform/bass/cBassRecord.h"

#include "platform/bass/bass_state.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {
constexpr DWORD kBlockMs = 100;
constexpr DWORD kBlockCount = 4;
constexpr DWORD kDefaultKeepMs = 2000;
// One volume for all recordings, atomic because recording threads read it while a caller may set
// it.
std::atomic<float> g_volume{1.0f};
} // namespace

void cBassRecord::setVolume(float volume) { g_volume = std::clamp(volume, 0.0f, 1.0f); }

HRECORD cBassRecord::start(DWORD freq, DWORD chans, RECORDPROC* proc, void* user) {
  auto record = std::make_shared<cBassRecord>(freq, chans, proc, user);
  if (!record->open()) return bass_fail(BASS_ERROR_DEVICE, HRECORD{0});
  HRECORD handle = record->registerChannel();
  // The thread starts before the device does, so a consumer is already there for the first block.
  record->m_thread = std::thread([record = record.get()] { record->run(); });
  if (!record->play(false)) return 0;
  return bass_ok(handle);
}

cBassRecord::cBassRecord(DWORD freq, DWORD chans, RECORDPROC* proc, void* user)
    : cBassChannel(0, freq, chans), m_proc(proc), m_user(user) {
  DWORD keepMs = bass_config_get(BASS_CONFIG_REC_BUFFER, kDefaultKeepMs);
  // Counted in whole frames so that trimming never splits one: 44100 Hz stereo at 2000 ms is 88200
  // frames, or 352800 bytes. The 64-bit product avoids overflow with long buffers.
  m_keep = static_cast<size_t>(static_cast<uint64_t>(freq) * keepMs / 1000) * frameBytes();
  // At least one frame, even at a rate so low that the division gives 0.
  size_t blockBytes = std::max<size_t>(1, freq * kBlockMs / 1000) * frameBytes();
  m_headers.resize(kBlockCount);
  m_blocks.assign(kBlockCount, std::vector<char>(blockBytes));
}

// A joinable thread means free has not run yet; without a thread, open failed or free has already
// cleaned up.
cBassRecord::~cBassRecord() {
  if (m_thread.joinable()) free();
}

bool cBassRecord::open() {
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = static_cast<WORD>(chans());
  format.nSamplesPerSec = freq();
  format.nAvgBytesPerSec = freq() * frameBytes();
  format.nBlockAlign = static_cast<WORD>(frameBytes());
  format.wBitsPerSample = 16;
  if (waveInOpen(&m_device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(&onDevice),
                 reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
    m_device = nullptr;
    return false;
  }
  // The headers point into m_blocks and the device keeps their addresses, so neither vector may be
  // resized from here on.
  for (DWORD i = 0; i < kBlockCount; ++i) {
    m_headers[i].lpData = m_blocks[i].data();
    m_headers[i].dwBufferLength = static_cast<DWORD>(m_blocks[i].size());
    waveInPrepareHeader(m_device, &m_headers[i], sizeof(WAVEHDR));
    m_idle.push_back(&m_headers[i]);
  }
  return true;
}

// Also resumes after a pause. Only idle blocks are queued here; those still in m_filled are queued
// again by run once they are processed.
BOOL cBassRecord::play(bool) {
  std::lock_guard<std::mutex> device(m_deviceMutex);
  std::vector<WAVEHDR*> idle;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state == BASS_ACTIVE_PLAYING) return bass_ok(TRUE);
    m_state = BASS_ACTIVE_PLAYING;
    idle.swap(m_idle);
  }
  for (WAVEHDR* header : idle) waveInAddBuffer(m_device, header, sizeof(WAVEHDR));
  if (waveInStart(m_device) != MMSYSERR_NOERROR) return bass_fail(BASS_ERROR_START, FALSE);
  return bass_ok(TRUE);
}

BOOL cBassRecord::pause() {
  halt(BASS_ACTIVE_PAUSED);
  return bass_ok(TRUE);
}

BOOL cBassRecord::stop() {
  halt(BASS_ACTIVE_STOPPED);
  return bass_ok(TRUE);
}

// Blocks handed back by the stop still reach the callback or the kept data.
void cBassRecord::halt(DWORD state) {
  std::lock_guard<std::mutex> device(m_deviceMutex);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state = state;
  }
  waveInReset(m_device);
}

DWORD cBassRecord::isActive() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return bass_ok(m_state);
}

// Counts bytes processed since the start; taking data with getData does not lower it.
QWORD cBassRecord::position() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return bass_ok(m_recorded);
}

BOOL cBassRecord::setPosition(QWORD) { return bass_fail(BASS_ERROR_NOTAVAIL, FALSE); }

DWORD cBassRecord::getData(void* buffer, DWORD length) {
  if (!buffer) return bass_fail(BASS_ERROR_ILLPARAM, static_cast<DWORD>(-1));
  std::lock_guard<std::mutex> lock(m_mutex);
  // Only whole frames are handed out: with 4-byte frames, a request for 10 bytes yields at most 8.
  // An empty store gives 0 bytes, not an error.
  size_t count = std::min<size_t>(length - length % frameBytes(), m_kept.size());
  std::copy_n(m_kept.begin(), count, static_cast<char*>(buffer));
  m_kept.erase(m_kept.begin(), m_kept.begin() + static_cast<long>(count));
  return bass_ok(static_cast<DWORD>(count));
}

void cBassRecord::free() {
  {
    std::lock_guard<std::mutex> device(m_deviceMutex);
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_state = BASS_ACTIVE_STOPPED;
      m_quit = true;
    }
    // The reset hands every queued block back through onDevice, which is why m_mutex must be free
    // at this point.
    if (m_device) waveInReset(m_device);
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
  if (m_device) {
    // Headers may be unprepared only after the reset has returned them and the thread that uses
    // them has ended.
    for (auto& header : m_headers) waveInUnprepareHeader(m_device, &header, sizeof(WAVEHDR));
    waveInClose(m_device);
    m_device = nullptr;
  }
  cBassChannel::free();
}

void cBassRecord::run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_wake.wait(lock, [this] { return m_quit || !m_filled.empty(); });
    // Quitting alone does not end the loop; blocks already handed back are processed first.
    if (m_filled.empty()) return;
    WAVEHDR* header = m_filled.front();
    m_filled.pop_front();
    lock.unlock();
    take(header);
    // m_mutex was released above to keep the lock order. While the device mutex is held, neither
    // halt nor free can change the state between the check and waveInAddBuffer.
    std::lock_guard<std::mutex> device(m_deviceMutex);
    lock.lock();
    if (m_state == BASS_ACTIVE_PLAYING && !m_quit) {
      lock.unlock();
      waveInAddBuffer(m_device, header, sizeof(WAVEHDR));
      lock.lock();
    } else {
      m_idle.push_back(header);
    }
  }
}

// One recorded block: scaled by the input volume, then to the callback (whose refusal stops
// the recording for good) or to the kept data, and to the encoders.
void cBassRecord::take(WAVEHDR* header) {
  DWORD bytes = header->dwBytesRecorded - header->dwBytesRecorded % frameBytes();
  if (bytes == 0) return;
  auto* samples = reinterpret_cast<int16_t*>(header->lpData);
  // Read once, so a whole block gets the same scale.
  float volume = g_volume;
  if (volume < 1.0f)
    for (DWORD i = 0; i < bytes / 2; ++i) samples[i] = static_cast<int16_t>(std::lround(samples[i] * volume));
  tap(samples, bytes);
  if (m_proc) {
    // Blocks that arrive after a refusal are dropped here, before they are counted in m_recorded.
    if (m_refused) return;
    if (!m_proc(handle(), samples, bytes, m_user)) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_refused = true;
      m_state = BASS_ACTIVE_STOPPED;
    }
  } else {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_kept.insert(m_kept.end(), header->lpData, header->lpData + bytes);
    // The oldest data goes first, so the store holds the most recent m_keep bytes.
    if (m_kept.size() > m_keep) m_kept.erase(m_kept.begin(), m_kept.begin() + static_cast<long>(m_kept.size() - m_keep));
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_recorded += bytes;
}

void cBassRecord::onDevice(HWAVEIN, UINT msg, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
  if (msg != WIM_DATA) return;
  auto* record = reinterpret_cast<cBassRecord*>(instance);
  {
    std::lock_guard<std::mutex> lock(record->m_mutex);
    record->m_filled.push_back(reinterpret_cast<WAVEHDR*>(param1));
  }
  record->m_wake.notify_all();
}
