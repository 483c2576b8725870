/*
 * Starts RHVoice with fixed voice settings, once, and gathers the samples it produces in a buffer
 * that the caller supplies.
 */
#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/rhvoice/rhvoice.h"
#include "sound/speech/synth_glue.h"

namespace {

// RHVoice is set up once per program; later calls report the stored rate.
struct sRhvoiceState {
  std::mutex lock;
  bool initialised = false;
  int sampleRate = 0;
};

sRhvoiceState& rhvoice_state()
{
  static sRhvoiceState state;
  return state;
}

}  // namespace

int rhvoice_sample_callback(const short* samples, int count, void* user)
{
  auto* buffer = static_cast<sRhvoiceBuffer*>(user);
  const int room = std::max(buffer->capacity - buffer->used, 0);
  // With capacity 100, 90 used and 25 offered, 10 samples are copied, the overflow flag is set and
  // 0 is returned.
  const int take = std::min(std::max(count, 0), room);
  if (take > 0) {
    std::memcpy(buffer->samples + buffer->used, samples, static_cast<size_t>(take) * sizeof(short));
    buffer->used += take;
  }
  if (take == count)
    return 1;
  buffer->overflow = true;
  return 0;
}

int RHVoice_initialize_simple(const char* voiceFolder)
{
  sRhvoiceState& state = rhvoice_state();
  // Held across the whole start, so two threads calling together cannot both initialise the
  // engine.
  std::lock_guard<std::mutex> guard(state.lock);
  if (state.initialised)
    return state.sampleRate;
  const int rate = RHVoice_initialize(voiceFolder, rhvoice_sample_callback);
  // Nothing is stored on failure, so a later call tries again.
  if (rate == 0)
    return 0;
  state.sampleRate = rate;
  state.initialised = true;
  RHVoice_set_rate(20.0f);
  RHVoice_set_pitch(50.0f);
  RHVoice_set_volume(100.0f);
  RHVoice_set_variant(1);
  return rate;
}
