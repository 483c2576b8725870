/*
 * Encodes a whole clip in one call with the Shine library: the settings are checked, the samples
 * go through the encoder one pass at a time, and the flush adds what it still holds.
 */
#include "resources/mp3clip/mono_mp3.h"

#include <cstddef>

extern "C" {
#include <shine/layer3.h>
}

std::vector<unsigned char> encode_mono_mp3(std::vector<int16_t> samples, int rate, int bitrate)
{
  shine_config_t config{};
  config.wave.channels = PCM_MONO;
  config.wave.samplerate = rate;
  shine_set_config_mpeg_defaults(&config.mpeg);
  config.mpeg.mode = MONO;
  config.mpeg.bitr = bitrate;
  if (shine_check_config(config.wave.samplerate, config.mpeg.bitr) < 0) return {};
  shine_t encoder = shine_initialise(&config);
  if (!encoder) return {};
  // Rounds up to whole passes: at 1152 samples a pass, 2000 samples become 2304, and an empty
  // input stays empty.
  const size_t perPass = static_cast<size_t>(shine_samples_per_pass(encoder));
  // The last pass is padded with silence: Shine takes whole passes only.
  samples.resize((samples.size() + perPass - 1) / perPass * perPass, 0);
  std::vector<unsigned char> mp3;
  int written = 0;
  for (size_t at = 0; at < samples.size(); at += perPass) {
    int16_t* channel = samples.data() + at;
    const unsigned char* data = shine_encode_buffer(encoder, &channel, &written);
    // The bytes lie in the encoder's own buffer, which later calls reuse, so they are copied at
    // once.
    mp3.insert(mp3.end(), data, data + written);
  }
  const unsigned char* data = shine_flush(encoder, &written);
  mp3.insert(mp3.end(), data, data + written);
  shine_close(encoder);
  return mp3;
}
