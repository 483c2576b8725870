#include "sound/speech/synth_glue.h"

#include <algorithm>
#include <string>
#include <thread>

#include "app/log/sdlog.h"
#include "platform/clock/clock.h"
#include "platform/wince/wince.h"

namespace {

// Samples per Babile read: about 93 ms at 22050 Hz, so a break is heard within one block.
constexpr int kBlockSamples = 2048;

// The voice's loading thread, from babile_engine_preload until it is joined. Shutdown and the
// first utterance join it; an exit that skips both still joins it here rather than ending the
// process through a joinable thread's destructor.
struct cPreloadThread {
  std::thread thread;
  ~cPreloadThread()
  {
    if (thread.joinable())
      thread.join();
  }
};
std::mutex g_preloadLock;
cPreloadThread g_preload;

int clamp_volume(int value)
{
  return std::clamp(value, -6, 6);
}

// The text as the log shows it: long texts cut to their first ten characters.
std::string log_excerpt(const char* text)
{
  const std::string whole = text;
  return whole.size() > 10 ? whole.substr(0, 10) + "..." : whole;
}

// Starts an instance with this program's settings; null when the engine reports an error.
BABILE_Obj* start_instance(sBabileEngine& engine)
{
  BABILE_Obj* instance = BABILE_initEx(&engine.init);
  if (!instance || BABILE_getError(instance, nullptr, nullptr) != BABILE_ERROR_NONE) {
    int synthError = 0;
    int nlpError = 0;
    const int error = BABILE_getError(instance, &synthError, &nlpError);
    sdlog_error("%s: BABILE_initEx failed: %d synth %d nlp %d record %d", "synthMore", error, synthError,
                nlpError, engine.init.synthError);
    if (instance) {
      BABILE_resetError(instance);
      BABILE_freeEx(instance);
    }
    return nullptr;
  }
  BABILE_getLanguage(instance);
  BABILE_setSetting(instance, BABILE_SETTING_13, 5);
  BABILE_resetError(instance);
  const uint32_t mode = engine.init.modeValue | ((engine.init.databaseFlags & 2) ? 2u : 0u);
  BABILE_setSetting(instance, BABILE_SETTING_MODE, static_cast<int>(mode));
  BABILE_setSetting(instance, BABILE_SETTING_63, 11);
  BABILE_setSetting(instance, BABILE_SETTING_SPEED, engine.speedValue);
  BABILE_setSetting(instance, BABILE_SETTING_PITCH, engine.setting68Value);
  int readBack = 0;
  BABILE_getSetting(instance, BABILE_SETTING_PITCH, &readBack);
  return instance;
}

}  // namespace

sBabileEngine& babile_engine()
{
  // The voice comes with the engine stand-in, so the record names no voice databases.
  static sBabileEngine engine;
  return engine;
}

void babile_engine_set_volumes(int relNarrVolume, int relSynthVolume)
{
  sBabileEngine& engine = babile_engine();
  std::lock_guard<std::mutex> guard(engine.lock);
  engine.relNarrVolume = clamp_volume(relNarrVolume);
  engine.relSynthVolume = clamp_volume(relSynthVolume);
}

void babile_engine_preload()
{
  std::lock_guard<std::mutex> guard(g_preloadLock);
  if (g_preload.thread.joinable())
    return;
  // A copy of the record: the thread writes only its own error words. The engine lock is not
  // taken, so start-up can go on setting the engine while the voice loads.
  BABILE_MemParam params = babile_engine().init;
  g_preload.thread = std::thread([params]() mutable { BABILE_freeEx(BABILE_initEx(&params)); });
}

void babile_engine_preload_join()
{
  std::lock_guard<std::mutex> guard(g_preloadLock);
  if (g_preload.thread.joinable())
    g_preload.thread.join();
}

sBabileOutput* babile_output_create(BabileSampleSink sink, void* user)
{
  auto* output = new sBabileOutput;
  output->sink = sink;
  output->user = user;
  for (HANDLE& event : output->events) {
    event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    if (!event) {
      babile_output_release(output);
      return nullptr;
    }
  }
  return output;
}

void babile_output_release(sBabileOutput* output)
{
  if (!output)
    return;
  if (output->events[0])
    ResetEvent(output->events[0]);
  for (HANDLE event : output->events) {
    if (event)
      CloseHandle(event);
  }
  delete output;
}

int synthMore(sBabileEngine& engine, sBabileOutput& output, const char* text, bool secret)
{
  babile_engine_preload_join();
  std::lock_guard<std::mutex> guard(engine.lock);
  BABILE_Obj* instance = start_instance(engine);
  if (!instance)
    return 0;
  const char* shown = secret ? "***" : text;
  sdlog_message("BABILE_readText: phrase '%s' start...", shown);
  int16_t samples[kBlockSamples];
  DWORD readMs = 0;
  int result = 1;
  size_t position = 0;
  int consumed = 0;
  int produced = 0;
  do {
    position += static_cast<size_t>(consumed);
    produced = 0;
    const DWORD start = GetTickCount();
    consumed = BABILE_readText(instance, text + position, samples, kBlockSamples, &produced);
    readMs += GetTickCount() - start;
    Sleep(1);
    if (output.sink(output.user, produced, samples) == 0) {
      result = 0;
      break;
    }
  } while (consumed > 0 || (consumed == 0 && produced > 0));
  if (result) {
    produced = 0;
    BABILE_readText(instance, nullptr, samples, kBlockSamples, &produced);
    result = output.sink(output.user, produced, samples) ? 1 : 0;
  }
  const std::string excerpt = log_excerpt(shown);
  sdlog_message("synthMore finished. '%s' length %u took %u ms", excerpt.c_str(),
                static_cast<unsigned>(std::char_traits<char>::length(text)), static_cast<unsigned>(readMs));
  sdlog_message("synthMore '%s' took %u ms", excerpt.c_str(), static_cast<unsigned>(readMs));
  BABILE_freeEx(instance);
  return result;
}
