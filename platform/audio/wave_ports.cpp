/*
 * Picks the object that moves a wave device's bytes, from environment variables read again at each
 * call. Output goes to a capture file, a sound card or nowhere; input comes from a WAV file, a
 * sound card or silence. A back end that reports not ok is dropped with a line on stderr and a
 * port that needs no hardware takes its place.
 */
#include "platform/audio/wave_ports.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/audio/cCaptureFile.h"
#include "platform/audio/cPortAudioPort.h"
#include "platform/audio/pcm_convert.h"
#include "platform/audio/wav_file.h"

namespace {

const char kCapturePrefix[] = "capture:";

// Played bytes go nowhere; the device's own pacing is all there is.
class cNullPort : public iWavePort {
public:
  bool paced() const override { return true; }
  void transfer(uint8_t*, size_t) override {}
};

// A microphone in a silent room.
class cSilencePort : public iWavePort {
public:
  bool paced() const override { return true; }
  void transfer(uint8_t* data, size_t bytes) override { std::memset(data, 0, bytes); }
};

// Recording from a WAV file, converted to the device's format; silence after its end.
class cWavFilePort : public iWavePort {
public:
  explicit cWavFilePort(std::vector<int16_t> samples) : m_samples(std::move(samples)) {}
  bool paced() const override { return true; }
  // Fills the whole block and advances m_next, which never passes the end. With 3 samples left and
  // 10 bytes asked for, 6 bytes are copied, 4 are zeroed and m_next grows by 3; later calls give
  // only zeros.
  void transfer(uint8_t* data, size_t bytes) override
  {
    const size_t left = (m_samples.size() - m_next) * 2;
    const size_t take = std::min(left, bytes - bytes % 2);
    std::memcpy(data, m_samples.data() + m_next, take);
    std::memset(data + take, 0, bytes - take);
    m_next += take / 2;
  }

private:
  std::vector<int16_t> m_samples;
  size_t m_next = 0;
};

std::string env_text(const char* name)
{
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

std::string wave_output_backend_name()
{
  const std::string choice = env_text("VOCAMOR_AUDIO");
  if (choice.rfind(kCapturePrefix, 0) == 0)
    return "capture";
  // The host is probed only when the variable is unset or empty; an unknown word ends up as null.
  if (choice == "portaudio" || (choice.empty() && cPortAudioPort::hostHasSoundCard()))
    return "portaudio";
  return "null";
}

std::unique_ptr<iWavePort> open_output_port(const WAVEFORMATEX& format)
{
  const std::string backend = wave_output_backend_name();
  if (backend == "capture") {
    // sizeof counts the terminating zero, so 9 - 1 = 8 characters are cut and "capture:out.wav"
    // leaves "out.wav".
    const std::string path = env_text("VOCAMOR_AUDIO").substr(sizeof kCapturePrefix - 1);
    auto capture = std::make_unique<cCaptureFile>(path, format);
    if (capture->ok())
      return capture;
    std::fprintf(stderr, "%s: cannot write \"%s\", playing to null\n", __func__, path.c_str());
  } else if (backend == "portaudio") {
    auto card = std::make_unique<cPortAudioPort>(format, true);
    if (card->ok())
      return card;
    std::fprintf(stderr, "%s: no sound card output, playing to null\n", __func__);
  }
  return std::make_unique<cNullPort>();
}

std::unique_ptr<iWavePort> open_input_port(const WAVEFORMATEX& format)
{
  const std::string file = env_text("VOCAMOR_AUDIO_IN");
  if (!file.empty()) {
    sWavData wav;
    if (wav_read_file(file, wav))
      return std::make_unique<cWavFilePort>(pcm_convert(wav.pcm, wav.format, format));
    // A file that cannot be used gives silence and not the sound card, so a live microphone never
    // replaces the requested recording.
    std::fprintf(stderr, "%s: \"%s\" is no 16-bit PCM WAV, recording silence\n", __func__, file.c_str());
    return std::make_unique<cSilencePort>();
  }
  // Input follows the output choice: with null or capture selected, no microphone is opened.
  if (wave_output_backend_name() == "portaudio") {
    auto card = std::make_unique<cPortAudioPort>(format, false);
    if (card->ok())
      return card;
    std::fprintf(stderr, "%s: no sound card input, recording silence\n", __func__);
  }
  return std::make_unique<cSilencePort>();
}
