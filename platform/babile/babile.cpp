/*
 * Turns Windows-1251 text into 16-bit samples through cEspeakVoice, handed out in blocks of the
 * caller's size. BABILE_readText synthesises one run at a time into the instance's pending queue
 * and drains it over as many calls as needed; word starts wait in a second queue until their block
 * goes out. Running totals place each run's words on the line of the whole utterance, until a null
 * text has drained everything and sets them back to zero. Callers advance the text by the returned
 * count, then flush with null until no samples come.
 */
#include "platform/babile/babile.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <new>
#include <string_view>
#include <vector>

#include "platform/babile/babile_text.h"
#include "platform/babile/cEspeakVoice.h"

namespace {

// A run longer than this is cut at a blank, so the first samples come quickly.
constexpr size_t kLongestRun = 400;

// A word start placed on the utterance's sample line.
struct sPendingWord {
  int textPosition;
  uint64_t sample;
};

}  // namespace

// Between calls samplesMade - samplesGiven equals pending.size(). An error stays set through later
// successful calls until BABILE_resetError or another failure replaces it.
struct BABILE_Obj {
  void* userData = nullptr;
  BABILE_EventCallback callback = nullptr;
  std::map<int, int> settings{{BABILE_SETTING_SPEED, 100}, {BABILE_SETTING_VOLUME, 100},
                              {BABILE_SETTING_PITCH, 100}, {BABILE_SETTING_13, 0},
                              {BABILE_SETTING_MODE, 0},    {BABILE_SETTING_63, 0}};
  int error = BABILE_ERROR_NONE;
  int synthError = 0;
  int nlpError = 0;
  // The utterance since the last flush: characters taken, samples made and handed out.
  int textTaken = 0;
  uint64_t samplesMade = 0;
  uint64_t samplesGiven = 0;
  std::deque<int16_t> pending;
  std::deque<sPendingWord> words;

  void fail(int code, int synth, int nlp)
  {
    error = code;
    synthError = synth;
    nlpError = nlp;
  }
};

namespace {

int setting(const BABILE_Obj& instance, int id)
{
  // at() throws for a missing id; the ids read here are preset in BABILE_Obj, and setting a value
  // never removes one.
  return instance.settings.at(id);
}

// Synthesises the next run of `text` into the instance's pending samples; the characters taken.
int synthesise_run(BABILE_Obj& instance, std::string_view text)
{
  const size_t run = babile_next_run(text, kLongestRun);
  std::vector<int16_t> samples;
  std::vector<sWordMark> marks;
  const sVoiceSettings settings{setting(instance, BABILE_SETTING_SPEED), setting(instance, BABILE_SETTING_VOLUME),
                                setting(instance, BABILE_SETTING_PITCH)};
  // A failure leaves the queues and totals untouched, as the results are still in local vectors.
  if (!cEspeakVoice::synthesise(babile_cp1251_to_utf8(text.substr(0, run)), settings, samples, marks)) {
    instance.fail(BABILE_ERROR_SYNTHESIS, BABILE_SYNTH_ERROR_ENGINE, 0);
    return BABILE_ERROR_SYNTHESIS;
  }
  // Marks count from the start of the run, so this must come before the totals advance below: with
  // 120 characters taken and 50000 samples made, a mark at 6 and 3000 becomes 126 and 53000.
  for (const sWordMark& mark : marks)
    instance.words.push_back(sPendingWord{instance.textTaken + mark.textPosition, instance.samplesMade + mark.sample});
  instance.pending.insert(instance.pending.end(), samples.begin(), samples.end());
  instance.samplesMade += samples.size();
  instance.textTaken += static_cast<int>(run);
  return static_cast<int>(run);
}

// Hands out up to `maxSamples` pending samples, reporting the words that start in them first.
int hand_out(BABILE_Obj& instance, int16_t* samples, int maxSamples)
{
  const auto count = static_cast<int>(std::min<size_t>(instance.pending.size(), static_cast<size_t>(maxSamples)));
  const uint64_t end = instance.samplesGiven + static_cast<uint64_t>(count);
  // end is exclusive: after 1000 samples given, a block of 500 reports a word at 1499 and leaves
  // one at 1500. The block that empties the queue reports the rest too, so a mark at or past the
  // last sample is not held back.
  while (!instance.words.empty() && (instance.words.front().sample < end || instance.pending.size() == size_t(count))) {
    const sPendingWord word = instance.words.front();
    instance.words.pop_front();
    // Without a callback the words are still removed, or they would pile up.
    if (!instance.callback)
      continue;
    BABILE_EventRecord event{BABILE_EVENT_WORD, instance.userData, word.textPosition,
                             static_cast<uint32_t>(word.sample)};
    instance.callback(&event);
  }
  std::copy_n(instance.pending.begin(), count, samples);
  instance.pending.erase(instance.pending.begin(), instance.pending.begin() + count);
  instance.samplesGiven = end;
  return count;
}

// A null list passes; a listed entry needs both a descriptor and a database pointer.
bool databases_present(const BABILE_DbEntry* entries)
{
  for (const BABILE_DbEntry* entry = entries; entry && entry->name[0]; ++entry) {
    if (!entry->descriptor || !entry->descriptor->database)
      return false;
  }
  return true;
}

}  // namespace

BABILE_Obj* BABILE_initEx(BABILE_MemParam* params)
{
  if (!params)
    return nullptr;
  if (!databases_present(params->allDatabases) || !databases_present(params->synthesisDatabases)) {
    params->synthError = BABILE_SYNTH_ERROR_DATABASE;
    return nullptr;
  }
  const int engine = cEspeakVoice::initialise();
  if (engine != BABILE_ERROR_NONE) {
    params->synthError = engine;
    return nullptr;
  }
  auto* instance = new (std::nothrow) BABILE_Obj;
  if (!instance)
    return nullptr;
  instance->userData = params->userData;
  instance->callback = params->callback;
  return instance;
}

void BABILE_freeEx(BABILE_Obj* instance)
{
  delete instance;
}

int BABILE_getError(BABILE_Obj* instance, int* synthError, int* nlpError)
{
  if (synthError)
    *synthError = instance ? instance->synthError : 0;
  if (nlpError)
    *nlpError = instance ? instance->nlpError : 0;
  return instance ? instance->error : BABILE_ERROR_NO_INSTANCE;
}

void BABILE_resetError(BABILE_Obj* instance)
{
  if (instance)
    instance->fail(BABILE_ERROR_NONE, 0, 0);
}

uint16_t BABILE_getLanguage(BABILE_Obj* instance)
{
  return instance ? BABILE_LANGUAGE_RUSSIAN : 0;
}

int BABILE_setSetting(BABILE_Obj* instance, int id, int value)
{
  if (!instance)
    return BABILE_ERROR_NO_INSTANCE;
  instance->settings[id] = value;
  return 0;
}

int BABILE_getSetting(BABILE_Obj* instance, int id, int* value)
{
  if (!instance)
    return BABILE_ERROR_NO_INSTANCE;
  const auto found = instance->settings.find(id);
  if (found == instance->settings.end() || !value)
    return BABILE_ERROR_BAD_ARGUMENT;
  *value = found->second;
  return 0;
}

int BABILE_readText(BABILE_Obj* instance, const char* text, int16_t* samples, int maxSamples, int* produced)
{
  if (!instance)
    return BABILE_ERROR_NO_INSTANCE;
  if (!samples || !produced || maxSamples < 1) {
    instance->fail(BABILE_ERROR_BAD_ARGUMENT, 0, 0);
    return BABILE_ERROR_BAD_ARGUMENT;
  }
  *produced = 0;
  int taken = 0;
  if (!text) {
    *produced = hand_out(*instance, samples, maxSamples);
    // The totals are reset only once the queue is empty; a flush spread over several calls would
    // otherwise match its remaining words against the wrong samples.
    if (instance->pending.empty()) {
      instance->textTaken = 0;
      instance->samplesMade = 0;
      instance->samplesGiven = 0;
    }
    return 0;
  }
  // A new run waits until the last one is gone. If 400 characters make 60000 samples and blocks
  // hold 8192, the first call returns 400 and the next seven return 0, the last of them giving
  // 2656 samples.
  if (instance->pending.empty() && *text) {
    taken = synthesise_run(*instance, text);
    if (taken < 0)
      return taken;
  }
  *produced = hand_out(*instance, samples, maxSamples);
  return taken;
}

const char* BABILE_synthErrorName(int code)
{
  switch (code) {
    case BABILE_SYNTH_ERROR_ENGINE: return "SYNTHESIS ENGINE NOT LOADED";
    case BABILE_SYNTH_ERROR_VOICE: return "VOICE NOT FOUND";
    case BABILE_SYNTH_ERROR_DATABASE: return "DATABASE MISSING";
    case BABILE_SYNTH_ERROR_RATE: return "UNSUPPORTED SAMPLE RATE";
    default: return nullptr;
  }
}

const char* BABILE_selectorErrorName(int)
{
  return nullptr;
}

// There is nothing to name, because each fail call here passes 0 for nlpError.
const char* BABILE_nlpErrorName(int)
{
  return nullptr;
}
