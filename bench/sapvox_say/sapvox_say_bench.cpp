// Real-time factor of sapvox-say against espeak-ng on a 2000-word text: each writes a WAV file;
// the factor is the run's real time over the seconds of audio it wrote.
#include "bench/rate_reporter.h"
#include "sapvox/tests/sapvox_install.h"
#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/build_paths.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Points at main's local root, so it is valid only while main runs; main sets it before the
// benchmarks use it.
cTempDeviceRoot* g_root = nullptr;
std::string g_textFile;

// Sentences of ordinary prose, repeated up to 2000 words.
std::string twoThousandWords()
{
  const char* const sentences[] = {
      "Утром над рекой поднимался густой туман, и рыбаки медленно выходили на берег.",
      "В старой библиотеке пахло бумагой, пылью и немного яблоками из сада.",
      "Поезд опаздывал на сорок минут, поэтому пассажиры читали книги и пили чай.",
      "Осенью листья клёнов становятся красными, а дубы долго остаются зелёными.",
      "Мы договорились встретиться у памятника в семь часов вечера, если не будет дождя.",
  };
  std::string text;
  size_t words = 0;
  // The count is tested between sentences, so the text ends with a whole one. The five hold 12,
  // 11, 12, 10 and 13 words, 58 together: 34 rounds give 1972, and three more sentences bring it
  // to 2007.
  for (size_t i = 0; words < 2000; ++i) {
    const std::string sentence = sentences[i % 5];
    // Words are the spaces plus one. Counting bytes works for this UTF-8 text because no byte of a
    // Cyrillic letter equals a space.
    for (char c : sentence) words += c == ' ';
    ++words;
    text += sentence;
    text += ' ';
  }
  return text;
}

double wavSeconds(const std::string& path)
{
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  // Takes 44 bytes as header and 44100 bytes as one second, so a file of 441044 bytes lasts 10 s.
  // A file that is absent or holds no more than the header gives 0, which main tests before
  // dividing.
  return error || size <= 44 ? 0 : static_cast<double>(size - 44) / 44100.0;
}

// Runs the command once per iteration. Each run writes the same WAV, so the reported length is
// that of the last one.
void run(benchmark::State& state, const std::string& command, const std::string& wav)
{
  double audio = 0;
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("the program failed");
      return;
    }
    audio = wavSeconds(wav);
  }
  state.counters["audio_s"] = audio;
}

void BM_SapvoxSay(benchmark::State& state)
{
  const std::string wav = g_root->root() + "/sapvox.wav";
  // The assignment in front of the command sets the device root for this child alone. The quotes
  // keep paths with spaces whole in the shell.
  run(state,
      "VOCAMOR_ROOT='" + g_root->root() + "' '" + build_paths::buildPath("SAPVOX_SAY") + "' -o '" + wav +
          "' --text-file '" + g_textFile +
          "' > /dev/null",
      wav);
}

void BM_EspeakNg(benchmark::State& state)
{
  const std::string wav = g_root->root() + "/espeak.wav";
  run(state, "espeak-ng -v ru -w '" + wav + "' -f '" + g_textFile + "'", wav);
}

// Real time is needed because the work happens in a child process, which this process's CPU time
// does not include.
BENCHMARK(BM_SapvoxSay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_EspeakNg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  cTempDeviceRoot root;
  g_root = &root;
  // The voice has to be in the root before the first run of sapvox-say.
  if (!sapvoxinstall::installVoice(root, build_paths::buildPath("SAPVOX_LIBRARY_PATH").c_str())) {
    std::fprintf(stderr, "the voice could not be installed\n");
    return 1;
  }
  g_textFile = root.writeFile("/text.txt", twoThousandWords());
  // One iteration's "bytes" is 1, so each rate is runs per second.
  cRateReporter reporter(1);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The reciprocal of runs per second is seconds per run: 3 runs in 6 s give a rate of 0.5, hence
  // 2 s. Lookup is by prefix because the library appends the iteration and real-time settings to
  // the name.
  const double sapvoxSeconds = 1 / reporter.rate("BM_SapvoxSay");
  const double espeakSeconds = 1 / reporter.rate("BM_EspeakNg");
  const double sapvoxAudio = wavSeconds(root.root() + "/sapvox.wav");
  const double espeakAudio = wavSeconds(root.root() + "/espeak.wav");
  // Without audio from both programs there is no factor to compare, so the line is left out.
  if (sapvoxAudio > 0 && espeakAudio > 0) {
    // Dividing by the audio length evens out different speaking speeds: 2 s of work for 800 s of
    // audio is 0.0025.
    const double sapvoxFactor = sapvoxSeconds / sapvoxAudio;
    const double espeakFactor = espeakSeconds / espeakAudio;
    std::printf("sapvox-say %.2f s for %.1f s of audio (real-time factor %.4f); espeak-ng %.2f s for %.1f s "
                "(%.4f); ratio %.2f (goal <= 1.20)\n",
                sapvoxSeconds, sapvoxAudio, sapvoxFactor, espeakSeconds, espeakAudio, espeakFactor,
                sapvoxFactor / espeakFactor);
  }
  benchmark::Shutdown();
  return 0;
}
