/*
 * Runs the speech interface end to end and checks the audio, word events, settings and error codes
 * it gives back. Most checks go through one helper that creates an instance, feeds it a text until
 * nothing more comes, flushes and frees it, while a callback gathers word events into the same
 * result. Texts are written in UTF-8 and recoded to CP1251 first, so expected word positions count
 * one per letter. Audio is judged by length, peak level and word positions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/babile/babile.h"
#include "testsupport/iconv_recode.h"

namespace {

// Result of one whole reading. wordPositions and wordSamples run in parallel, one entry in each
// per word event; largestBlock covers the reading loop but not the final flush.
struct sUtterance {
  std::vector<int16_t> samples;
  std::vector<int> wordPositions;
  std::vector<uint32_t> wordSamples;
  int largestBlock = 0;
};

// Finds its utterance through userData, so readings on several threads each fill their own without
// a lock.
int record_word(BABILE_EventRecord* event)
{
  auto* utterance = static_cast<sUtterance*>(event->userData);
  if (event->kind == BABILE_EVENT_WORD) {
    utterance->wordPositions.push_back(event->textPosition);
    utterance->wordSamples.push_back(event->sample);
  }
  return 0;
}

std::string cp1251(const std::string& utf8)
{
  return iconvRecode("UTF-8", "CP1251", utf8);
}

// Reads a whole text as the speech channel does: blocks until nothing more comes, then a flush.
sUtterance speak(const std::string& text, int speed = 100, int block = 2048)
{
  sUtterance utterance;
  BABILE_MemParam params{};
  params.sizeOfRecord = 72;
  params.userData = &utterance;
  params.callback = record_word;
  BABILE_Obj* instance = BABILE_initEx(&params);
  EXPECT_NE(instance, nullptr);
  if (!instance)
    return utterance;
  EXPECT_EQ(BABILE_setSetting(instance, BABILE_SETTING_SPEED, speed), 0);
  std::vector<int16_t> buffer(block);
  size_t position = 0;
  int taken = 0;
  int produced = 0;
  do {
    // The previous call's count is added only when the loop goes round again, so a negative error
    // code never moves the position.
    position += taken;
    taken = BABILE_readText(instance, text.c_str() + position, buffer.data(), block, &produced);
    EXPECT_GE(taken, 0);
    utterance.largestBlock = std::max(utterance.largestBlock, produced);
    // A call may take no text and still deliver audio, which is why the loop ends only when both
    // counts are zero or on an error.
    utterance.samples.insert(utterance.samples.end(), buffer.begin(), buffer.begin() + produced);
  } while (taken > 0 || (taken == 0 && produced > 0));
  EXPECT_EQ(position, text.size());
  EXPECT_EQ(BABILE_readText(instance, nullptr, buffer.data(), block, &produced), 0);
  utterance.samples.insert(utterance.samples.end(), buffer.begin(), buffer.begin() + produced);
  EXPECT_EQ(BABILE_getError(instance, nullptr, nullptr), BABILE_ERROR_NONE);
  BABILE_freeEx(instance);
  return utterance;
}

int peak(const std::vector<int16_t>& samples)
{
  int top = 0;
  // Widening to int gives -32768 a magnitude that int16_t cannot hold. An empty reading peaks at 0
  // and so fails the loudness checks.
  for (int16_t s : samples)
    top = std::max(top, std::abs(static_cast<int>(s)));
  return top;
}

const std::string kSentence = "Мама мыла раму.";

}  // namespace

TEST(Babile, RussianTextBecomesSpeechWhoseLengthFollowsTextAndSpeed)
{
  const sUtterance one = speak(cp1251(kSentence));
  // 22050 / 4 is 5512 samples, a quarter of a second at 22050 samples per second.
  ASSERT_GT(one.samples.size(), 22050u / 4);
  EXPECT_GT(peak(one.samples), 3000);
  EXPECT_LE(one.largestBlock, 2048);

  const sUtterance three = speak(cp1251(kSentence + " " + kSentence + " " + kSentence));
  EXPECT_GT(three.samples.size(), one.samples.size() * 2);

  const sUtterance fast = speak(cp1251(kSentence), 200);
  EXPECT_LT(fast.samples.size(), one.samples.size() * 3 / 4);
  EXPECT_GT(peak(fast.samples), 3000);
}

TEST(Babile, WordEventsMarkEachWordStart)
{
  struct sCase {
    const char* name;
    std::string text;
    std::vector<int> starts;
  };
  // Starts are character offsets that count every blank: in the second case "Мама" and three
  // blanks put the next word at 7, then four letters and two blanks give 13.
  const sCase cases[] = {
      {"one sentence", kSentence, {0, 5, 10}},
      {"extra blanks", "Мама   мыла  раму", {0, 7, 13}},
      {"two sentences", "Привет! Как дела?", {0, 8, 12}},
      {"letters outside the alphabet's core", "Ёлка и щётка", {0, 5, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const sUtterance spoken = speak(cp1251(c.text));
    EXPECT_EQ(spoken.wordPositions, c.starts);
    EXPECT_TRUE(std::is_sorted(spoken.wordSamples.begin(), spoken.wordSamples.end()));
    // Stops the test here when no word was reported, because back() on an empty vector is
    // undefined.
    ASSERT_FALSE(spoken.wordSamples.empty());
    EXPECT_LT(spoken.wordSamples.back(), spoken.samples.size());
  }
}

TEST(Babile, LongTextIsTakenInRunsWithPositionsFromItsStart)
{
  std::string text;
  std::vector<int> starts;
  for (int i = 0; i < 120; ++i) {
    // The start is the CP1251 size before the word is added. "слово " takes 6 bytes there but 11
    // in UTF-8, so word 79 starts at 474 and, after the 7 bytes of "слово. ", word 80 starts at
    // 481.
    starts.push_back(static_cast<int>(cp1251(text).size()));
    text += i % 80 == 79 ? "слово. " : "слово ";  // the first sentence is longer than one run
  }
  const sUtterance spoken = speak(cp1251(text), 300);
  EXPECT_EQ(spoken.wordPositions, starts);
}

// espeak-ng varies its output by a few samples from one reading to the next, so readings are
// compared by length and word positions, not sample for sample.
void expect_same_speech(const sUtterance& got, const sUtterance& reference)
{
  // The tolerance is 2% of the reference length: 40000 samples allow a difference of 800.
  EXPECT_NEAR(static_cast<double>(got.samples.size()), static_cast<double>(reference.samples.size()),
              reference.samples.size() * 0.02);
  EXPECT_EQ(got.wordPositions, reference.wordPositions);
  EXPECT_GT(peak(got.samples), 3000);
}

TEST(Babile, BlockSizeAndParallelInstancesDoNotChangeTheSpeech)
{
  const std::string text = cp1251("Съешь же ещё этих мягких французских булок.");
  const sUtterance reference = speak(text);
  // A block of 1 makes every call return at most one sample; 5000 exceeds the 2048 used for the
  // reference.
  for (int block : {1, 5000}) {
    SCOPED_TRACE(block);
    const sUtterance other = speak(text, 100, block);
    expect_same_speech(other, reference);
    EXPECT_LE(other.largestBlock, block);
  }

  // Sized before the threads start and never resized, so each thread can write its own element
  // without a lock. Odd elements are read at speed 200, even ones at 100.
  std::vector<sUtterance> results(6);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < results.size(); ++i)
    threads.emplace_back([&, i] { results[i] = speak(text, i % 2 ? 200 : 100); });
  // Every thread must be joined before the results are read below.
  for (auto& thread : threads)
    thread.join();
  const sUtterance faster = speak(text, 200);
  for (size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(i);
    expect_same_speech(results[i], i % 2 ? faster : reference);
  }
}

TEST(Babile, SettingsLanguageAndErrors)
{
  // Zeroed parameters, with no callback and no databases, are enough to create an instance.
  BABILE_MemParam params{};
  BABILE_Obj* instance = BABILE_initEx(&params);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(BABILE_getLanguage(instance), BABILE_LANGUAGE_RUSSIAN);
  struct sCase {
    int id;
    int byDefault;
    int set;
  };
  for (const sCase c : {sCase{BABILE_SETTING_SPEED, 100, 300}, sCase{BABILE_SETTING_VOLUME, 100, 40},
                        sCase{BABILE_SETTING_PITCH, 100, 100}, sCase{BABILE_SETTING_13, 0, 5},
                        sCase{BABILE_SETTING_MODE, 0, 2}, sCase{BABILE_SETTING_63, 0, 11}}) {
    // Matches none of the defaults, so a call that left the output untouched would fail the next
    // check.
    int value = -99;
    EXPECT_EQ(BABILE_getSetting(instance, c.id, &value), 0) << c.id;
    EXPECT_EQ(value, c.byDefault) << c.id;
    EXPECT_EQ(BABILE_setSetting(instance, c.id, c.set), 0);
    EXPECT_EQ(BABILE_getSetting(instance, c.id, &value), 0);
    EXPECT_EQ(value, c.set) << c.id;
  }
  int value = 0;
  EXPECT_LT(BABILE_getSetting(instance, 999, &value), 0);

  int16_t buffer[16];
  int produced = -1;
  EXPECT_EQ(BABILE_readText(instance, "a", buffer, 0, &produced), BABILE_ERROR_BAD_ARGUMENT);
  int synth = -1;
  int nlp = -1;
  // The error from the zero-length buffer stays readable until it is reset, and an empty text
  // afterwards counts as success with no audio.
  EXPECT_EQ(BABILE_getError(instance, &synth, &nlp), BABILE_ERROR_BAD_ARGUMENT);
  BABILE_resetError(instance);
  EXPECT_EQ(BABILE_getError(instance, &synth, &nlp), BABILE_ERROR_NONE);
  EXPECT_EQ(BABILE_readText(instance, "", buffer, 16, &produced), 0);
  EXPECT_EQ(produced, 0);
  BABILE_freeEx(instance);

  // Without an instance these calls report the missing instance through their return value, while
  // the language is 0 and creation from null parameters gives null.
  EXPECT_EQ(BABILE_getError(nullptr, &synth, &nlp), BABILE_ERROR_NO_INSTANCE);
  EXPECT_EQ(BABILE_readText(nullptr, "a", buffer, 16, &produced), BABILE_ERROR_NO_INSTANCE);
  EXPECT_EQ(BABILE_setSetting(nullptr, BABILE_SETTING_SPEED, 100), BABILE_ERROR_NO_INSTANCE);
  EXPECT_EQ(BABILE_getLanguage(nullptr), 0);
  EXPECT_EQ(BABILE_initEx(nullptr), nullptr);
}

TEST(Babile, InitialisationFailsWithoutItsVoiceData)
{
  // A listed database without data.
  BABILE_DbDescriptor empty{};
  BABILE_DbEntry entries[2] = {{{'M', 'B', 'R', 0}, &empty}, {{0}, nullptr}};
  BABILE_MemParam params{};
  params.allDatabases = entries;
  params.synthesisDatabases = entries;
  EXPECT_EQ(BABILE_initEx(&params), nullptr);
  EXPECT_EQ(params.synthError, BABILE_SYNTH_ERROR_DATABASE);
  EXPECT_NE(BABILE_synthErrorName(params.synthError), nullptr);

  // Databases present, but the engine's own data is not.
  const char path[] = "/voices/ru.mbr";
  BABILE_DbDescriptor named{};
  named.database = path;
  named.mode = BABILE_LOAD_FILE;
  entries[0].descriptor = &named;
  const std::string emptyData = testing::TempDir() + "/no-voice-data";
  std::filesystem::create_directories(emptyData);
  // The variable applies to the whole process. The failure expected below needs an engine that has
  // not started yet: after one success cEspeakVoice::initialise returns at once and does not look
  // for its data again.
  setenv("ESPEAK_DATA_PATH", emptyData.c_str(), 1);
  BABILE_MemParam missing{};
  missing.allDatabases = entries;
  EXPECT_EQ(BABILE_initEx(&missing), nullptr);
  EXPECT_EQ(missing.synthError, BABILE_SYNTH_ERROR_ENGINE);

  // A failed start leaves the voice marked as not ready, so the next creation tries again and can
  // find the usual data.
  unsetenv("ESPEAK_DATA_PATH");
  BABILE_MemParam present{};
  present.allDatabases = entries;
  BABILE_Obj* instance = BABILE_initEx(&present);
  EXPECT_NE(instance, nullptr);
  EXPECT_EQ(present.synthError, 0);
  BABILE_freeEx(instance);
}
