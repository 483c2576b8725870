/*
 * Plays PCM by filling the buffers of a ring in turn and handing each to the wave-output device.
 * The semaphore links the two sides: a writer takes a count before it fills a buffer, and the
 * device's done notice gives that count back. Stretched writes go through Sonic and then take the
 * same path as raw ones. The last buffer may stay partly filled between writes until a drain
 * queues it. Only the semaphore is shared with the device callback; the index and fill state have
 * no lock, so writes and drains need a single calling thread.
 */
#include "sound/signals/cWaveOutRing.h"

#include "app/log/sdlog.h"
#include "sound/speech/speech_tuning.h"

#include <sonic.h>

#include <algorithm>
#include <cstring>

namespace {

// Counted in samples over all channels, not in frames, so stereo gets 8192 frames per pass.
constexpr DWORD kStagingSamples = 16384;

}  // namespace

cWaveOutRing::cWaveOutRing(const WAVEFORMATEX& format, unsigned bufferCount, DWORD bufferBytes)
    : m_staging(kStagingSamples),
      m_free(static_cast<std::ptrdiff_t>(bufferCount)),
      m_count(bufferCount),
      m_buffers(bufferCount),
      m_channels(std::max<unsigned>(format.nChannels, 1))
{
  // The ring itself is the callback's instance value, which is how the static function finds the
  // semaphore to release.
  const MMRESULT opened = waveOutOpen(&m_device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(&onDeviceNotice),
                                      reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION);
  if (opened != MMSYSERR_NOERROR) {
    sdlog_error("%s: waveOutOpen failed with code %u", __func__, opened);
    m_device = nullptr;
  }
  // The device keeps the address of a queued header and of its data, so neither m_buffers nor a
  // block may be resized after this loop.
  for (sBuffer& buffer : m_buffers) {
    buffer.block.resize(bufferBytes);
    buffer.header.lpData = buffer.block.data();
    buffer.header.dwBufferLength = bufferBytes;
    if (m_device) waveOutPrepareHeader(m_device, &buffer.header, sizeof(WAVEHDR));
  }
  m_sonic = speech_sonic_create(static_cast<int>(format.nSamplesPerSec), static_cast<int>(m_channels),
                                sSpeechTuning{1.0f, 1.0f, 1.0f});
}

cWaveOutRing::~cWaveOutRing()
{
  if (m_sonic) sonicDestroyStream(m_sonic);
  if (!m_device) return;
  // The reset hands back the buffers still queued, since a header cannot be unprepared while the
  // device holds it. The done notices this raises use m_free, so the device must be closed before
  // the members are destroyed.
  waveOutReset(m_device);
  for (sBuffer& buffer : m_buffers) waveOutUnprepareHeader(m_device, &buffer.header, sizeof(WAVEHDR));
  waveOutClose(m_device);
}

void cWaveOutRing::onDeviceNotice(HWAVEOUT, UINT msg, DWORD_PTR instance, DWORD_PTR, DWORD_PTR)
{
  if (msg == WOM_DONE) reinterpret_cast<cWaveOutRing*>(instance)->m_free.release();
}

MMRESULT cWaveOutRing::queueHeader(WAVEHDR& header)
{
  return waveOutWrite(m_device, &header, sizeof(WAVEHDR));
}

void cWaveOutRing::queueCurrent(DWORD bytes)
{
  sBuffer& buffer = m_buffers[m_index];
  // The length is set on every pass, because a drain may have queued this buffer shortened the
  // last time round.
  buffer.header.dwBufferLength = bytes;
  // A buffer the device did not take gets no done notice: its count comes back here, so no
  // later write or drain waits for it.
  if (bytes == 0 || queueHeader(buffer.header) != MMSYSERR_NOERROR) m_free.release();
  buffer.filled = 0;
  m_needBuffer = true;
  // The index moves on even after a refused buffer. The device finishes buffers in the order they
  // were queued, so the next count acquired belongs to the buffer at the new index.
  m_index = (m_index + 1) % m_count;
}

void cWaveOutRing::writeBytes(const void* data, DWORD bytes)
{
  if (!m_device || m_count == 0) return;
  const char* from = static_cast<const char*>(data);
  while (bytes > 0) {
    if (m_needBuffer) {
      // Blocks until a buffer is free. The count is then held across calls while m_needBuffer is
      // false, so a later write goes on filling the same buffer.
      m_free.acquire();
      m_needBuffer = false;
    }
    sBuffer& buffer = m_buffers[m_index];
    const DWORD capacity = static_cast<DWORD>(buffer.block.size());
    const DWORD take = std::min(capacity - buffer.filled, bytes);
    std::memcpy(buffer.block.data() + buffer.filled, from, take);
    buffer.filled += take;
    from += take;
    bytes -= take;
    if (buffer.filled == capacity) queueCurrent(capacity);
  }
}

DWORD cWaveOutRing::writeStretched(const void* data, DWORD bytes)
{
  if (!m_sonic) return bytes;
  const char* from = static_cast<const char*>(data);
  const DWORD frameBytes = 2 * m_channels;
  const DWORD maxFrames = kStagingSamples / m_channels;
  while (bytes >= frameBytes) {
    const DWORD frames = std::min(bytes / frameBytes, maxFrames);
    // Sonic takes aligned samples; the caller's bytes may sit at any offset.
    std::memcpy(m_staging.data(), from, frames * frameBytes);
    sonicWriteShortToStream(m_sonic, m_staging.data(), static_cast<int>(frames));
    from += frames * frameBytes;
    bytes -= frames * frameBytes;
    // Sonic has copied its input by now, so the staging area can serve for its output too. The
    // loop empties the stream before the next block goes in.
    for (;;) {
      const int ready = sonicReadShortFromStream(m_sonic, m_staging.data(), static_cast<int>(maxFrames));
      if (ready <= 0) break;
      writeBytes(m_staging.data(), static_cast<DWORD>(ready) * frameBytes);
    }
  }
  return bytes;
}

void cWaveOutRing::drain()
{
  if (!m_device || m_count == 0) return;
  if (!m_needBuffer) queueCurrent(m_buffers[m_index].filled);
  // Holding all the counts at once means no buffer is still with the device. They are then
  // returned so that the ring can be written again.
  for (unsigned i = 0; i < m_count; ++i) m_free.acquire();
  m_free.release(static_cast<std::ptrdiff_t>(m_count));
}
