#include "platform/babile/cEspeakVoice.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <mutex>
#include <optional>

#include "platform/babile/babile.h"
#include "platform/dynlib/dynlib.h"

namespace {

std::mutex g_lock;
bool g_ready = false;

// espeak-ng's functions, looked up when the voice is first started: the library and the sound
// libraries it brings along then load off the program's start, on the thread that starts the
// voice.
struct sEspeakApi {
  decltype(&::espeak_Initialize) initialize;
  decltype(&::espeak_SetVoiceByName) setVoiceByName;
  decltype(&::espeak_SetSynthCallback) setSynthCallback;
  decltype(&::espeak_SetParameter) setParameter;
  decltype(&::espeak_Synth) synth;
};

// Null when the library or one of its functions is missing. Called under g_lock.
const sEspeakApi* espeak_api()
{
  // Plain pointers with nothing to destroy, held in place rather than on the heap: a synthesis
  // may still use them while the process ends, and no allocation outlives a library that
  // carries this code and is unloaded.
  static const std::optional<sEspeakApi> api = []() -> std::optional<sEspeakApi> {
    void* library = dynlib_open("libespeak-ng.so.1");
    if (!library)
      return std::nullopt;
    sEspeakApi table{};
    if (!dynlib_bind(library, "espeak_Initialize", table.initialize) ||
        !dynlib_bind(library, "espeak_SetVoiceByName", table.setVoiceByName) ||
        !dynlib_bind(library, "espeak_SetSynthCallback", table.setSynthCallback) ||
        !dynlib_bind(library, "espeak_SetParameter", table.setParameter) ||
        !dynlib_bind(library, "espeak_Synth", table.synth))
      return std::nullopt;
    return table;
  }();
  return api ? &*api : nullptr;
}

// Where the running synthesis collects its output; only touched under g_lock.
struct sCollector {
  std::vector<int16_t>* samples;
  std::vector<sWordMark>* words;
};

int collect(short* wav, int count, espeak_EVENT* events)
{
  for (espeak_EVENT* event = events; event && event->type != espeakEVENT_LIST_TERMINATED; ++event) {
    auto* collector = static_cast<sCollector*>(event->user_data);
    if (!collector || event->type != espeakEVENT_WORD)
      continue;
    // espeak-ng counts text positions from 1 and audio positions in milliseconds.
    const auto sample = static_cast<uint32_t>(static_cast<uint64_t>(event->audio_position) * BABILE_SAMPLE_RATE / 1000);
    collector->words->push_back(sWordMark{event->text_position - 1, sample});
  }
  if (wav && count > 0 && events && events->user_data) {
    auto* collector = static_cast<sCollector*>(events->user_data);
    collector->samples->insert(collector->samples->end(), wav, wav + count);
  }
  return 0;
}

int clamp_percent(int percent, int normal, int low, int high)
{
  return std::clamp(normal * percent / 100, low, high);
}

}  // namespace

int cEspeakVoice::initialise()
{
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_ready)
    return BABILE_ERROR_NONE;
  const sEspeakApi* espeak = espeak_api();
  if (!espeak)
    return BABILE_SYNTH_ERROR_ENGINE;
  const int rate = espeak->initialize(AUDIO_OUTPUT_SYNCHRONOUS, 100, nullptr, espeakINITIALIZE_DONT_EXIT);
  if (rate <= 0)
    return BABILE_SYNTH_ERROR_ENGINE;
  if (rate != BABILE_SAMPLE_RATE)
    return BABILE_SYNTH_ERROR_RATE;
  if (espeak->setVoiceByName("ru") != EE_OK)
    return BABILE_SYNTH_ERROR_VOICE;
  espeak->setSynthCallback(collect);
  g_ready = true;
  return BABILE_ERROR_NONE;
}

bool cEspeakVoice::synthesise(const std::string& utf8, const sVoiceSettings& settings, std::vector<int16_t>& samples,
                              std::vector<sWordMark>& words)
{
  std::lock_guard<std::mutex> guard(g_lock);
  if (!g_ready)
    return false;
  const sEspeakApi* espeak = espeak_api();
  espeak->setParameter(
      espeakRATE, clamp_percent(settings.speedPercent, espeakRATE_NORMAL, espeakRATE_MINIMUM, espeakRATE_MAXIMUM), 0);
  espeak->setParameter(espeakVOLUME, std::clamp(settings.volume, 0, 100), 0);
  espeak->setParameter(espeakPITCH, clamp_percent(settings.pitchPercent, 50, 0, 100), 0);
  sCollector collector{&samples, &words};
  const espeak_ERROR result = espeak->synth(utf8.c_str(), utf8.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8,
                                            nullptr, &collector);
  return result == EE_OK;
}
