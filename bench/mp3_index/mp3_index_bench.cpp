// Decoding and indexing rate of the seek-index filter over a complete one-hour download, against
// the ffmpeg tool decoding the same file to WAV. Both outputs are checked to hold the same
// amount of PCM.
#include "bench/rate_reporter.h"
#include "platform/bass/bass.h"
#include "streaming/MyBassFilters/MyBassFilterMp3AacIndexer.h"
#include "streaming/MyBassFilters/tests/memory_filter.h"
#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/run_program.h"
#include "testsupport/build_paths.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The program compares two ways of turning one MP3 into PCM: the indexer filter fed from memory,
// and an ffmpeg process reading the file. main prepares what they share, namely the episode on
// disk and in g_episode, the PCM size of one reference decode, and an initialised BASS. That setup
// must come before the benchmarks run, because each indexer pass is checked against
// g_ffmpegPcmBytes. Both rates count MP3 input bytes, so main can divide one by the other for the
// closing ratio.
constexpr int kSeconds = 3600;
const wchar_t kOutputPath[] = L"/Internal Card/RUNTIME/TMP/1-episode.wav";

std::vector<unsigned char> g_episode;
std::string g_episodePath;
std::string g_wavPath;
uint64_t g_ffmpegPcmBytes = 0;

void report(benchmark::State& state)
{
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g_episode.size()));
}

// PCM bytes of a WAV file made by ffmpeg: its size after the "data" chunk's header.
uint64_t wavPcmBytes(const std::string& path)
{
  // The search covers only the first 4096 bytes, and gcount keeps it to what was really read from
  // a shorter file. The 8 skips the tag and its four-byte length: with "data" at offset 70, PCM
  // starts at 78. Without the tag the result is 0, which cannot pass for an hour of audio.
  std::ifstream in(path, std::ios::binary);
  char head[4096];
  in.read(head, sizeof(head));
  const std::string start(head, static_cast<size_t>(in.gcount()));
  const size_t data = start.find("data");
  if (data == std::string::npos) return 0;
  return std::filesystem::file_size(path) - (data + 8);
}

// The smaller value is taken from the larger because unsigned subtraction would otherwise wrap.
// The allowance is 18432 bytes, about a tenth of a second of 44.1 kHz 16-bit stereo.
bool nearlyEqual(uint64_t a, uint64_t b)
{
  // The decoders may differ by a frame of encoder delay at either end.
  const uint64_t difference = a > b ? a - b : b - a;
  return difference <= 4 * 4608;
}

// Only opening, waiting and closing are timed; building the filter, reading its byte count and
// deleting its files happen with the clock paused.
void BM_IndexerWholeEpisode(benchmark::State& state)
{
  for (auto _ : state) {
    state.PauseTiming();
    cMemoryFilter source(g_episode);
    MyBassFilterMp3AacIndexer indexer;
    indexer.set_parent(&source);
    indexer.set_output_file(kOutputPath);
    indexer.set_source_lengths(uint32_t(g_episode.size()), MyBassFilterMp3AacIndexer::kUnknownOutputLength);
    state.ResumeTiming();
    const int opened = indexer.open_downloader();
    const int ended = indexer.wait_downloader(INFINITE);
    indexer.close_downloader();
    state.PauseTiming();
    // The count includes the output's header, which ffmpeg's figure leaves out, so it is
    // subtracted before the two are compared.
    const uint64_t pcm = indexer.bytes_written() - MyBassFilterMp3AacIndexer::kHeaderBytes;
    indexer.delete_tmp_files();
    // The clock is restarted before the check so that the next pass, which begins by pausing it,
    // finds it running.
    state.ResumeTiming();
    if (opened != eStateOpened || ended != eStateSucceeded || !nearlyEqual(pcm, g_ffmpegPcmBytes)) {
      state.SkipWithError("indexing failed or its PCM differs from ffmpeg's");
      return;
    }
  }
  report(state);
}

void BM_FfmpegWav(benchmark::State& state)
{
  for (auto _ : state) {
    if (!runProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", g_episodePath, "-f", "wav", g_wavPath})) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
  }
  report(state);
}

// Wall-clock time is used because the work of the ffmpeg child does not appear in this process's
// own CPU time.
BENCHMARK(BM_IndexerWholeEpisode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FfmpegWav)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  g_episodePath = build_paths::buildPath("MP3_INDEX_CACHE_DIR") + "/ep.mp3";
  if (!std::filesystem::exists(g_episodePath)) {
    std::printf("making a %d s episode with ffmpeg (kept for later runs)...\n", kSeconds);
    // Encoding goes to a side file that is renamed only on success, so an interrupted run leaves
    // no partial ep.mp3 for the existence test to accept. The ".part" ending tells ffmpeg nothing
    // about the format, hence the explicit "-f mp3". An existing episode is used as it is,
    // whatever kSeconds says.
    const std::string made = g_episodePath + ".part";
    if (!runProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                     "aevalsrc=sin(2*PI*(300+100*sin(t))*t)|0.5*sin(2*PI*440*t):s=44100:d=" + std::to_string(kSeconds),
                     "-c:a", "libmp3lame", "-b:a", "128k", "-f", "mp3", made})) {
      std::fprintf(stderr, "ffmpeg could not make the episode\n");
      return 1;
    }
    std::filesystem::rename(made, g_episodePath);
  }
  {
    std::ifstream in(g_episodePath, std::ios::binary);
    g_episode.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  cTempDeviceRoot root;
  root.makeDir("/Internal Card/RUNTIME/TMP");
  g_wavPath = root.root() + "/ep.wav";
  if (!runProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", g_episodePath, "-f", "wav", g_wavPath})) {
    std::fprintf(stderr, "ffmpeg could not decode the episode\n");
    return 1;
  }
  g_ffmpegPcmBytes = wavPcmBytes(g_wavPath);
  if (!BASS_Init(-1, 44100, 0, nullptr, nullptr)) {
    std::fprintf(stderr, "BASS_Init failed\n");
    return 1;
  }
  cRateReporter reporter{double(g_episode.size())};
  benchmark::RunSpecifiedBenchmarks(&reporter);
  BASS_Free();
  // The rates are looked up by benchmark function name, so renaming a function means changing the
  // string here too.
  const double indexRate = reporter.rate("BM_IndexerWholeEpisode");
  const double ffmpegRate = reporter.rate("BM_FfmpegWav");
  if (indexRate > 0 && ffmpegRate > 0)
    std::printf("indexer %.1f MiB/s of MP3, ffmpeg -f wav %.1f MiB/s, ratio %.2f (goal >= 0.80)\n",
                indexRate / 1048576, ffmpegRate / 1048576, indexRate / ffmpegRate);
  benchmark::Shutdown();
  return 0;
}
