/*
 * Carries PCM from a source to whoever consumes it, with one lock around reading and seeking.
 * Played channels hand control to their output, which reads through pull(); decoding channels go
 * through decode(), which adds encoders and syncs to the same pull. The position and end flags are
 * atomic, so they can be queried while a read is waiting for data. Registration comes after
 * construction, and freeing runs once, in a fixed order.
 */
#include "platform/bass/cBassChannel.h"

#include "platform/bass/bass_handles.h"
#include "platform/bass/bass_state.h"
#include "platform/bass/cBassEncoder.h"
#include "platform/bass/cBassOutput.h"

#include <algorithm>

cBassChannel::cBassChannel(DWORD flags, DWORD freq, DWORD chans)
    : m_flags(flags), m_freq(freq), m_chans(chans) {}

cBassChannel::~cBassChannel() = default;

DWORD cBassChannel::registerChannel() {
  // shared_from_this() needs an owning shared_ptr, so this can't be called from a constructor. The
  // handle is set before the output exists, because the output works on this channel.
  m_handle = bass_add_channel(shared_from_this());
  if (wantsOutput()) {
    m_output = std::make_unique<cBassOutput>(*this);
    setStallHook([this] { m_output->stallCheck(); });
  }
  return m_handle;
}

BOOL cBassChannel::play(bool restart) {
  // No output means a decoding channel or a recording, neither of which is played here.
  if (!m_output) return bass_fail(BASS_ERROR_DECODE, FALSE);
  return m_output->play(restart);
}

BOOL cBassChannel::pause() {
  if (!m_output) return bass_fail(BASS_ERROR_DECODE, FALSE);
  return m_output->pause();
}

// A decoding channel has nothing to stop.
BOOL cBassChannel::stop() {
  if (!m_output) return bass_ok(TRUE);
  return m_output->stop();
}

DWORD cBassChannel::isActive() {
  bass_set_error(BASS_OK);
  if (m_output) return m_output->state();
  // Set by the read that hit the end and cleared by a successful seek, so a rewound channel counts
  // as active again.
  if (m_sourceEnded) return BASS_ACTIVE_STOPPED;
  return waitingForData() ? BASS_ACTIVE_STALLED : BASS_ACTIVE_PLAYING;
}

QWORD cBassChannel::position() {
  if (m_output) return bass_ok(m_output->position());
  return bass_ok(sourcePosition());
}

BOOL cBassChannel::setPosition(QWORD pos) {
  // Rounds down to a whole frame. In stereo a frame is 4 bytes, so 1003 becomes 1000; otherwise
  // the samples of left and right could be swapped or split.
  pos -= pos % frameBytes();
  if (m_output) return m_output->setPosition(pos);
  if (!seekSource(pos)) return bass_fail(BASS_ERROR_POSITION, FALSE);
  return bass_ok(TRUE);
}

DWORD cBassChannel::getData(void* buffer, DWORD length) {
  if (!isDecode()) return bass_fail(BASS_ERROR_NOTAVAIL, static_cast<DWORD>(-1));
  if (!buffer) return bass_fail(BASS_ERROR_ILLPARAM, static_cast<DWORD>(-1));
  // A read that delivers nothing without reaching the end, such as an interrupted wait, returns 0
  // with success. The END syncs fire inside decode(), before the caller sees BASS_ERROR_ENDED.
  sBassPull got = decode(static_cast<uint8_t*>(buffer), length);
  if (got.ended) return bass_fail(BASS_ERROR_ENDED, static_cast<DWORD>(-1));
  return bass_ok(static_cast<DWORD>(got.bytes));
}

QWORD cBassChannel::length() {
  int64_t bytes = lengthBytes();
  if (bytes < 0) return bass_fail(BASS_ERROR_NOTAVAIL, static_cast<QWORD>(-1));
  return bass_ok(static_cast<QWORD>(bytes));
}

BOOL cBassChannel::getAttribute(DWORD attrib, float* value) {
  if (attrib != BASS_ATTRIB_BITRATE) return bass_fail(BASS_ERROR_ILLTYPE, FALSE);
  if (!value) return bass_fail(BASS_ERROR_ILLPARAM, FALSE);
  *value = bitrate();
  return bass_ok(TRUE);
}

BOOL cBassChannel::setAttribute(DWORD attrib, float value) {
  (void)value;
  // The bitrate is a known attribute that can't be written, hence a different error from that for
  // unknown ones.
  if (attrib == BASS_ATTRIB_BITRATE) return bass_fail(BASS_ERROR_NOTAVAIL, FALSE);
  return bass_fail(BASS_ERROR_ILLTYPE, FALSE);
}

QWORD cBassChannel::filePosition(DWORD mode) {
  if (mode != BASS_FILEPOS_END) return bass_fail(BASS_ERROR_ILLTYPE, static_cast<QWORD>(-1));
  return bass_ok(static_cast<QWORD>(fileSize()));
}

sBassPull cBassChannel::pull(uint8_t* out, size_t size) {
  std::lock_guard<std::mutex> lock(m_sourceMutex);
  size -= size % frameBytes();
  sBassPull got = pullLocked(out, size);
  // Stored while the lock is held, so sourcePosition() can answer without taking it.
  m_sourcePos = positionLocked();
  if (got.ended) m_sourceEnded = true;
  return got;
}

sBassPull cBassChannel::decode(uint8_t* out, size_t size) {
  // The positions before and after the read bound the stretch in which position syncs are due: 400
  // bytes read from 4000 in a plain stream cover 4000 to 4400. Encoders get the samples before
  // those syncs fire.
  QWORD before = sourcePosition();
  sBassPull got = pull(out, size);
  if (got.bytes > 0) {
    tap(out, static_cast<size_t>(got.bytes));
    m_syncs.firePositions(m_handle, before, sourcePosition());
  }
  // Reads past the end keep reporting it, but the exchange lets END fire once until a successful
  // seek rearms it.
  if (got.ended && !m_endFired.exchange(true)) m_syncs.fire(m_handle, BASS_SYNC_END, 0);
  return got;
}

bool cBassChannel::seekSource(QWORD pos) {
  // Must come before the lock: a reader waiting for data holds it, and the seek would otherwise
  // wait until data arrived.
  interruptReads();
  std::lock_guard<std::mutex> lock(m_sourceMutex);
  bool moved = seekLocked(pos);
  m_sourcePos = positionLocked();
  // A failed seek leaves the end state alone, though the position above is refreshed either way.
  if (moved) {
    m_sourceEnded = false;
    m_endFired = false;
  }
  return moved;
}

bool cBassChannel::freeHandle(DWORD handle) {
  std::shared_ptr<cBassChannel> channel = bass_channel(handle);
  // The first caller to set the flag does the freeing. The local pointer keeps the object alive
  // after free() drops it from the table.
  if (!channel || channel->m_freeing.exchange(true)) return false;
  channel->free();
  return true;
}

// The order matters. The output is halted and the source closed while the handle still resolves;
// then the handle goes, and the output is finished. Encoders are ended before the FREE syncs, and
// the syncs are cleared only after those have fired. Owned sources are released last, when nothing
// reads them any more.
void cBassChannel::free() {
  if (m_output) m_output->halt();
  closeSources();
  bass_take_channel(m_handle);
  if (m_output) m_output->finish();
  for (const auto& encoder : takeEncoders()) {
    bass_take_encoder(encoder->handle());
    encoder->stop();
  }
  m_syncs.fire(m_handle, BASS_SYNC_FREE, 0);
  m_syncs.clear();
  releaseSources();
}

void cBassChannel::addEncoder(const std::shared_ptr<cBassEncoder>& encoder) {
  std::lock_guard<std::mutex> lock(m_encoderMutex);
  m_encoders.push_back(encoder);
}

bool cBassChannel::removeEncoder(DWORD encoder) {
  std::lock_guard<std::mutex> lock(m_encoderMutex);
  return std::erase_if(m_encoders, [encoder](const auto& e) { return e->handle() == encoder; }) > 0;
}

std::vector<std::shared_ptr<cBassEncoder>> cBassChannel::takeEncoders() {
  std::lock_guard<std::mutex> lock(m_encoderMutex);
  std::vector<std::shared_ptr<cBassEncoder>> taken;
  // The swap empties the list under the lock, so each encoder is handed to one caller, who stops
  // it without holding this lock.
  taken.swap(m_encoders);
  return taken;
}

void cBassChannel::tap(const void* data, size_t size) {
  // Held during the feeding, so once an encoder has been removed no block from here can still be
  // on its way to it.
  std::lock_guard<std::mutex> lock(m_encoderMutex);
  for (const auto& encoder : m_encoders) encoder->feed(data, size);
}
