#include "radio/mp3rec/cShineMp3Encoder.h"

extern "C" {
#include <shine/layer3.h>
}

cShineMp3Encoder::~cShineMp3Encoder()
{
  if (m_shine != nullptr) shine_close(m_shine);
}

bool cShineMp3Encoder::open(int sampleRate, int bitrateKbps)
{
  if (m_shine != nullptr || shine_check_config(sampleRate, bitrateKbps) < 0) return false;
  shine_config_t config{};
  shine_set_config_mpeg_defaults(&config.mpeg);
  config.wave.channels = PCM_STEREO;
  config.wave.samplerate = sampleRate;
  config.mpeg.mode = STEREO;
  config.mpeg.bitr = bitrateKbps;
  m_shine = shine_initialise(&config);
  if (m_shine == nullptr) return false;
  m_samplesPerFrame = shine_samples_per_pass(m_shine);
  return true;
}

const uint8_t* cShineMp3Encoder::encode(int16_t* interleaved, size_t& length)
{
  int written = 0;
  const unsigned char* data = shine_encode_buffer_interleaved(m_shine, interleaved, &written);
  length = written > 0 ? static_cast<size_t>(written) : 0;
  return data;
}

const uint8_t* cShineMp3Encoder::flush(size_t& length)
{
  int written = 0;
  const unsigned char* data = m_shine != nullptr ? shine_flush(m_shine, &written) : nullptr;
  length = written > 0 ? static_cast<size_t>(written) : 0;
  return data;
}
