#include "radio/mp3rec/cShineMp3Encoder.h"

#include "platform/dynlib/dynlib.h"

extern "C" {
#include <shine/layer3.h>
}

#include <cstdio>

namespace {

// Shine, opened with the first recording rather than at the program's start.
struct sShineApi {
  decltype(&::shine_check_config) check_config;
  decltype(&::shine_set_config_mpeg_defaults) set_config_mpeg_defaults;
  decltype(&::shine_initialise) initialise;
  decltype(&::shine_samples_per_pass) samples_per_pass;
  decltype(&::shine_encode_buffer_interleaved) encode_buffer_interleaved;
  decltype(&::shine_flush) flush;
  decltype(&::shine_close) close;
};

// Null when Shine cannot be loaded (said on stderr).
const sShineApi* shineApi()
{
  static const sShineApi* const api = []() -> const sShineApi* {
    void* library = dynlib_open("libshine.so.3");
    static sShineApi bound;
    if (library != nullptr && dynlib_bind(library, "shine_check_config", bound.check_config) &&
        dynlib_bind(library, "shine_set_config_mpeg_defaults", bound.set_config_mpeg_defaults) &&
        dynlib_bind(library, "shine_initialise", bound.initialise) &&
        dynlib_bind(library, "shine_samples_per_pass", bound.samples_per_pass) &&
        dynlib_bind(library, "shine_encode_buffer_interleaved", bound.encode_buffer_interleaved) &&
        dynlib_bind(library, "shine_flush", bound.flush) && dynlib_bind(library, "shine_close", bound.close))
      return &bound;
    std::fprintf(stderr, "cShineMp3Encoder: %s\n", dlerror());
    return nullptr;
  }();
  return api;
}

}  // namespace

cShineMp3Encoder::~cShineMp3Encoder()
{
  if (m_shine != nullptr) shineApi()->close(m_shine);
}

bool cShineMp3Encoder::open(int sampleRate, int bitrateKbps)
{
  const sShineApi* shine = shineApi();
  if (m_shine != nullptr || shine == nullptr || shine->check_config(sampleRate, bitrateKbps) < 0) return false;
  shine_config_t config{};
  shine->set_config_mpeg_defaults(&config.mpeg);
  config.wave.channels = PCM_STEREO;
  config.wave.samplerate = sampleRate;
  config.mpeg.mode = STEREO;
  config.mpeg.bitr = bitrateKbps;
  m_shine = shine->initialise(&config);
  if (m_shine == nullptr) return false;
  m_samplesPerFrame = shine->samples_per_pass(m_shine);
  // 1152 samples per MPEG-1 frame, 576 below: 144 or 72 bytes per kbit/s and kHz.
  const uint64_t bytesPerKbit = m_samplesPerFrame == 1152 ? 144 : 72;
  const uint64_t slots = bytesPerKbit * 1000 * static_cast<uint64_t>(bitrateKbps);
  m_frameBytes = slots / static_cast<uint64_t>(sampleRate);
  // Without a fraction of a byte per frame no frame is padded, whatever the header's bit says.
  m_padded = slots % static_cast<uint64_t>(sampleRate) != 0;
  return true;
}

void cShineMp3Encoder::track(const uint8_t* data, size_t length)
{
  // The padding bit is in the third header byte.
  constexpr uint64_t kPaddingByte = 2;
  for (size_t i = 0; i < length; ++i, ++m_emitted) {
    if (m_emitted == m_nextHeader + kPaddingByte) m_nextHeader += m_frameBytes + (m_padded ? (data[i] >> 1) & 1 : 0);
  }
}

const uint8_t* cShineMp3Encoder::encode(int16_t* interleaved, size_t& length)
{
  int written = 0;
  const unsigned char* data = shineApi()->encode_buffer_interleaved(m_shine, interleaved, &written);
  length = written > 0 ? static_cast<size_t>(written) : 0;
  track(data, length);
  return data;
}

const uint8_t* cShineMp3Encoder::flush(size_t& length)
{
  int written = 0;
  const unsigned char* data = m_shine != nullptr ? shineApi()->flush(m_shine, &written) : nullptr;
  length = written > 0 ? static_cast<size_t>(written) : 0;
  track(data, length);
  m_tail.assign(data, data + length);
  // Zero bytes end the frame's ancillary data; a decoder ignores them.
  if (m_emitted > 0 && m_nextHeader > m_emitted) m_tail.resize(length + (m_nextHeader - m_emitted), 0);
  length = m_tail.size();
  return m_tail.data();
}
