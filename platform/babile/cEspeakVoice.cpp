#include "platform/babile/cEspeakVoice.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <mutex>

#include "platform/babile/babile.h"

namespace {

std::mutex g_lock;
bool g_ready = false;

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
  const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 100, nullptr, espeakINITIALIZE_DONT_EXIT);
  if (rate <= 0)
    return BABILE_SYNTH_ERROR_ENGINE;
  if (rate != BABILE_SAMPLE_RATE)
    return BABILE_SYNTH_ERROR_RATE;
  if (espeak_SetVoiceByName("ru") != EE_OK)
    return BABILE_SYNTH_ERROR_VOICE;
  espeak_SetSynthCallback(collect);
  g_ready = true;
  return BABILE_ERROR_NONE;
}

bool cEspeakVoice::synthesise(const std::string& utf8, const sVoiceSettings& settings, std::vector<int16_t>& samples,
                              std::vector<sWordMark>& words)
{
  std::lock_guard<std::mutex> guard(g_lock);
  if (!g_ready)
    return false;
  espeak_SetParameter(espeakRATE, clamp_percent(settings.speedPercent, espeakRATE_NORMAL, espeakRATE_MINIMUM,
                                                espeakRATE_MAXIMUM), 0);
  espeak_SetParameter(espeakVOLUME, std::clamp(settings.volume, 0, 100), 0);
  espeak_SetParameter(espeakPITCH, clamp_percent(settings.pitchPercent, 50, 0, 100), 0);
  sCollector collector{&samples, &words};
  const espeak_ERROR result = espeak_Synth(utf8.c_str(), utf8.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8,
                                           nullptr, &collector);
  return result == EE_OK;
}
