/*
 * Changes the speed of a decoding channel by feeding its 16-bit samples through Sonic and
 * returning what comes out. A pull empties Sonic first and decodes more source data only when
 * nothing is ready, flushing once the source ends. Alongside, it keeps an estimated source
 * position, advanced by the output frames times the speed. Setting the tempo only stores a value;
 * the next pull applies it, so attribute calls never touch the Sonic stream.
 */
#include "platform/bass/cBassTempo.h"

#include "platform/bass/bass_fx.h"
#include "platform/bass/bass_handles.h"
#include "platform/bass/bass_state.h"

#include <sonic.h>

#include <algorithm>

namespace {
constexpr size_t kInputBytes = 8192;
// Percent changes, which give speeds from 0.05 to 51; the lower limit keeps the speed above zero.
constexpr float kSlowest = -95.0f;
constexpr float kFastest = 5000.0f;
} // namespace

HSTREAM cBassTempo::create(DWORD source, DWORD flags) {
  std::shared_ptr<cBassChannel> channel = bass_channel(source);
  if (!channel) return bass_fail(BASS_ERROR_HANDLE, HSTREAM{0});
  // Data is pulled through the source's decode call, so a channel that is not a decoding one is
  // refused.
  if (!channel->isDecode()) return bass_fail(BASS_ERROR_DECODE, HSTREAM{0});
  auto tempo = std::make_shared<cBassTempo>(channel, flags);
  return bass_ok(tempo->registerChannel());
}

// The ownership flag is kept here and not passed to the base class. The position starts at the
// source's current one, so a partly decoded source carries on from there.
cBassTempo::cBassTempo(std::shared_ptr<cBassChannel> source, DWORD flags)
    : cBassChannel(flags & ~BASS_FX_FREESOURCE, source->freq(), source->chans()),
      m_source(std::move(source)), m_ownsSource((flags & BASS_FX_FREESOURCE) != 0),
      m_input(kInputBytes) {
  m_position = static_cast<double>(m_source->sourcePosition() / frameBytes());
  restartSonic();
}

cBassTempo::~cBassTempo() { sonicDestroyStream(m_sonic); }

// Replacing the stream drops samples buffered from the old position. A new stream starts at normal
// speed, so the tempo has to be applied again.
void cBassTempo::restartSonic() {
  if (m_sonic) sonicDestroyStream(m_sonic);
  m_sonic = sonicCreateStream(static_cast<int>(freq()), static_cast<int>(chans()));
  m_appliedSpeed = speed();
  sonicSetSpeed(m_sonic, static_cast<float>(m_appliedSpeed));
  m_sourceDone = false;
}

BOOL cBassTempo::getAttribute(DWORD attrib, float* value) {
  if (!value) return bass_fail(BASS_ERROR_ILLPARAM, FALSE);
  switch (attrib) {
    case BASS_ATTRIB_TEMPO: *value = m_tempo; break;
    case BASS_ATTRIB_TEMPO_OPTION_USE_AA_FILTER: *value = m_antiAlias; break;
    case BASS_ATTRIB_TEMPO_OPTION_USE_QUICKALGO: *value = m_quickAlgorithm; break;
    default: return cBassChannel::getAttribute(attrib, value);
  }
  return bass_ok(TRUE);
}

// The two options are kept for reading back; Sonic has one algorithm and no such filter.
BOOL cBassTempo::setAttribute(DWORD attrib, float value) {
  switch (attrib) {
    case BASS_ATTRIB_TEMPO: m_tempo = std::clamp(value, kSlowest, kFastest); break;
    case BASS_ATTRIB_TEMPO_OPTION_USE_AA_FILTER: m_antiAlias = value; break;
    case BASS_ATTRIB_TEMPO_OPTION_USE_QUICKALGO: m_quickAlgorithm = value; break;
    default: return cBassChannel::setAttribute(attrib, value);
  }
  return bass_ok(TRUE);
}

sBassPull cBassTempo::pullLocked(uint8_t* out, size_t size) {
  // Read once, so one speed covers the whole pull even if the tempo is changed meanwhile.
  double wanted = speed();
  if (wanted != m_appliedSpeed) {
    sonicSetSpeed(m_sonic, static_cast<float>(wanted));
    m_appliedSpeed = wanted;
  }
  sBassPull result;
  const int frames = static_cast<int>(size / frameBytes());
  int done = 0;
  while (done < frames) {
    auto* target = reinterpret_cast<short*>(out + static_cast<size_t>(done) * frameBytes());
    int got = sonicReadShortFromStream(m_sonic, target, frames - done);
    if (got > 0) {
      done += got;
      // At a tempo of 50 the speed is 1.5, so 1000 output frames advance the position by 1500
      // source frames.
      m_position += got * m_appliedSpeed;
      continue;
    }
    // After the flush, the loop keeps reading until Sonic is empty and then stops here.
    if (m_sourceDone) break;
    sBassPull in = m_source->decode(m_input.data(), m_input.size());
    if (in.interrupted) {
      // Frames already produced are returned as a normal result; the interruption is reported only
      // when there are none.
      result.interrupted = done == 0;
      break;
    }
    if (in.ended) {
      sonicFlushStream(m_sonic);
      m_sourceDone = true;
      continue;
    }
    if (in.bytes <= 0) break;
    // Sonic counts frames, not bytes or single samples.
    sonicWriteShortToStream(m_sonic, reinterpret_cast<short*>(m_input.data()),
                            static_cast<int>(in.bytes / static_cast<long>(frameBytes())));
  }
  // The estimate never runs ahead of what the source gave, and meets it at the end.
  double consumed = static_cast<double>(m_source->sourcePosition() / frameBytes());
  if (m_position > consumed || (m_sourceDone && done == 0)) m_position = consumed;
  result.bytes = static_cast<long>(done) * static_cast<long>(frameBytes());
  // The end is reported by a pull that yields nothing, so the last partial block still goes out as
  // ordinary data.
  result.ended = done == 0 && m_sourceDone;
  return result;
}

bool cBassTempo::seekLocked(QWORD pos) {
  // A failed seek leaves Sonic's buffered data and the position as they were.
  if (!m_source->seekSource(pos)) return false;
  restartSonic();
  m_position = static_cast<double>(m_source->sourcePosition() / frameBytes());
  return true;
}

// The fraction is cut before multiplying, which keeps the result on a frame boundary: frame
// 1500.75 with 4-byte frames gives 6000.
QWORD cBassTempo::positionLocked() { return static_cast<QWORD>(m_position) * frameBytes(); }

void cBassTempo::closeSources() {
  // A source that is not owned stays open for the caller who still holds its handle.
  if (m_ownsSource) m_source->closeSources();
}

void cBassTempo::releaseSources() {
  if (!m_ownsSource) return;
  freeHandle(m_source->handle());
}
