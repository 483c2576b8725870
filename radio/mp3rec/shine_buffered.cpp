/*
 * Collects blocks of stereo samples into whole encoder frames and passes the MP3 bytes on in the
 * order they were made. Encoding first empties the queue of waiting bytes, then fills the partial
 * frame and encodes it each time it is full; output beyond the caller's buffer joins the queue.
 * Flushing empties both and drops the encoder, so a new set-up must come before more encoding. One
 * mutex, held for the whole of each public call, guards the single shared state.
 */
#include "radio/mp3rec/shine_buffered.h"

#include "radio/mp3rec/cShineMp3Encoder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

struct sBufferedShine {
  std::unique_ptr<cShineMp3Encoder> encoder;
  int sampleRate = 0;
  int bitrateKbps = 0;
  // One frame of interleaved stereo samples, filled up to `held` samples.
  std::vector<int16_t> frame;
  // Counts single values, left and right separately; between calls on a set-up encoder it stays
  // below frame.size().
  size_t held = 0;
  // Finished bytes that did not fit the caller's buffer.
  std::vector<uint8_t> waiting;
};

std::mutex& shineMutex()
{
  static std::mutex mutex;
  return mutex;
}

sBufferedShine& shineState()
{
  static sBufferedShine state;
  return state;
}

// Hands out waiting bytes into the caller's buffer first; what does not fit keeps waiting.
int drainWaiting(sBufferedShine& state, uint8_t* out, int capacity)
{
  const size_t n = std::min(state.waiting.size(), static_cast<size_t>(std::max(capacity, 0)));
  if (n == 0) return 0;
  std::memcpy(out, state.waiting.data(), n);
  state.waiting.erase(state.waiting.begin(), state.waiting.begin() + static_cast<std::ptrdiff_t>(n));
  return static_cast<int>(n);
}

// Once bytes wait, later ones must queue behind them even if the buffer has room, or the stream
// would be out of order. With a capacity of 100, a first frame of 417 bytes gives 100 to the
// caller and leaves 317 waiting.
int putBytes(sBufferedShine& state, const uint8_t* bytes, size_t length, uint8_t* out, int capacity, int written)
{
  const size_t room = state.waiting.empty() ? static_cast<size_t>(std::max(capacity - written, 0)) : 0;
  const size_t direct = std::min(room, length);
  if (direct > 0) std::memcpy(out + written, bytes, direct);
  state.waiting.insert(state.waiting.end(), bytes + direct, bytes + length);
  return written + static_cast<int>(direct);
}

}  // namespace

bool shine_buffered_setup(int sampleRate, int channels, bool mono, int bitrateKbps)
{
  // The samples always arrive as stereo frames; a mono stream's are doubled by the caller.
  (void)channels;
  (void)mono;
  std::lock_guard<std::mutex> lock(shineMutex());
  sBufferedShine& state = shineState();
  if (state.encoder && state.sampleRate == sampleRate && state.bitrateKbps == bitrateKbps) return true;
  // Opened in a local first, so that a refused format leaves the current encoder and its held
  // samples untouched.
  auto encoder = std::make_unique<cShineMp3Encoder>();
  if (!encoder->open(sampleRate, bitrateKbps)) return false;
  state.frame.assign(static_cast<size_t>(encoder->samplesPerFrame()) * 2, 0);
  state.held = 0;
  state.waiting.clear();
  state.encoder = std::move(encoder);
  state.sampleRate = sampleRate;
  state.bitrateKbps = bitrateKbps;
  return true;
}

bool shine_buffered_is_setup()
{
  std::lock_guard<std::mutex> lock(shineMutex());
  return shineState().encoder != nullptr;
}

bool shine_buffered_matches(int sampleRate, int bitrateKbps)
{
  std::lock_guard<std::mutex> lock(shineMutex());
  const sBufferedShine& state = shineState();
  return state.encoder && state.sampleRate == sampleRate && state.bitrateKbps == bitrateKbps;
}

int shine_buffered_encode(const int16_t* frames, int count, uint8_t* out, int capacity)
{
  std::lock_guard<std::mutex> lock(shineMutex());
  sBufferedShine& state = shineState();
  if (!state.encoder) return 0;
  int written = drainWaiting(state, out, capacity);
  // A count of zero or less adds no samples, but the call has still handed out waiting bytes.
  size_t remaining = count > 0 ? static_cast<size_t>(count) * 2 : 0;
  while (remaining > 0) {
    // With 2304 values to a frame and 2000 held, a block of 500 gives 304 to complete it; the
    // other 196 start the next.
    const size_t take = std::min(remaining, state.frame.size() - state.held);
    std::memcpy(state.frame.data() + state.held, frames, take * sizeof(int16_t));
    frames += take;
    remaining -= take;
    state.held += take;
    if (state.held < state.frame.size()) break;
    state.held = 0;
    size_t length = 0;
    const uint8_t* bytes = state.encoder->encode(state.frame.data(), length);
    written = putBytes(state, bytes, length, out, capacity, written);
  }
  return written;
}

void shine_buffered_flush(std::vector<uint8_t>& out)
{
  std::lock_guard<std::mutex> lock(shineMutex());
  sBufferedShine& state = shineState();
  if (!state.encoder) return;
  // These bytes are older than anything encoded below, so they go first.
  out.insert(out.end(), state.waiting.begin(), state.waiting.end());
  state.waiting.clear();
  if (state.held > 0) {
    // The rest of the buffer still has samples of the previous frame.
    std::fill(state.frame.begin() + static_cast<std::ptrdiff_t>(state.held), state.frame.end(), int16_t{0});
    size_t length = 0;
    const uint8_t* bytes = state.encoder->encode(state.frame.data(), length);
    out.insert(out.end(), bytes, bytes + length);
  }
  size_t length = 0;
  const uint8_t* rest = state.encoder->flush(length);
  out.insert(out.end(), rest, rest + length);
  // Only after the copy above, because `rest` points into the encoder's own memory.
  state.encoder.reset();
  state.held = 0;
  state.sampleRate = 0;
  state.bitrateKbps = 0;
}
