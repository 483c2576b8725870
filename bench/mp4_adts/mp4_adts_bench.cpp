// Repacking rate of the MP4-to-ADTS reader over the download cache (the URL complete, so the
// reads come from the cache file alone) and over memory, against the ffmpeg tool copying the same
// audio into an ADTS file. Each writes its ADTS stream to a host file. The source is one hour of
// 128 kbit/s AAC with a fragment per second and a segment index, as the video service serves.
#include "app/keyboard/kbd.h"
#include "bench/rate_reporter.h"
#include "streaming/bassfc/FileCache.h"
#include "streaming/bassfc/Mp4AdtsReader.h"
#include "streaming/bassfc/isobmff_fc.h"
#include "testsupport/cFakeHttpServer.h"
#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/run_program.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The program times three ways of producing the same ADTS stream: Mp4AdtsReader over the cache,
// the same reader over memory, and an ffmpeg process. main makes the MP4 and a reference ADTS
// copy, serves the MP4 from a local fake server and fills the cache before anything is measured.
// The benchmarks all overwrite g_outPath, so the reference size is saved in g_adtsBytes first, and
// every pass must reproduce it exactly.
constexpr int kSeconds = 3600;

std::string g_m4aPath;
std::string g_m4a;
std::string g_url;
std::string g_outPath;
uint64_t g_sourceBytes = 0;
uint64_t g_adtsBytes = 0;

// Reads the whole ADTS stream into the output file; the bytes written.
uint64_t repack(Mp4AdtsReader& reader)
{
  // A failed open returns 0, which the callers see as a size mismatch and report as a failed pass.
  FILE* out = std::fopen(g_outPath.c_str(), "wb");
  if (!out) return 0;
  std::vector<char> block(65536);
  uint64_t total = 0;
  // The loop stops on zero and on a negative result alike. A read error therefore shows up only as
  // a short total, which the callers' comparison with g_adtsBytes catches.
  for (long got; (got = reader.read(block.data(), uint32_t(block.size()))) > 0;) {
    std::fwrite(block.data(), 1, size_t(got), out);
    total += uint64_t(got);
  }
  std::fclose(out);
  return total;
}

void report(benchmark::State& state)
{
  // The rate is based on the MP4's size, not on the ADTS output, for all three benchmarks, which
  // makes their figures comparable.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g_sourceBytes));
}

void BM_RepackOverCache(benchmark::State& state)
{
  for (auto _ : state) {
    // Each pass builds a new cache object, so its opening is part of the time. The declaration
    // order matters: locals are destroyed in reverse, so the reader goes before its source, and
    // the source before the cache it refers to.
    FileCache cache(g_url, 0);
    if (!cache.open(g_url, false, 0, 0, false)) {
      state.SkipWithError("cache open failed");
      return;
    }
    isobmff_fc::FileCacheSource source(cache);
    Mp4AdtsReader reader;
    if (!reader.open(&source) || repack(reader) != g_adtsBytes) {
      state.SkipWithError("repacking failed");
      return;
    }
  }
  report(state);
}

void BM_RepackOverMemory(benchmark::State& state)
{
  for (auto _ : state) {
    // This uses the same reader and output file as the cache benchmark, so the gap between the two
    // figures shows what reading through the cache costs.
    isobmff::MemorySource source(g_m4a.data(), g_m4a.size());
    Mp4AdtsReader reader;
    if (!reader.open(&source) || repack(reader) != g_adtsBytes) {
      state.SkipWithError("repacking failed");
      return;
    }
  }
  report(state);
}

void BM_FfmpegCopy(benchmark::State& state)
{
  for (auto _ : state) {
    // The size is looked at only after ffmpeg has succeeded. Starting the process counts towards
    // the time.
    if (!runProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", g_m4aPath, "-c", "copy", "-f", "adts",
                     g_outPath}) ||
        std::filesystem::file_size(g_outPath) != g_adtsBytes) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
  }
  report(state);
}

BENCHMARK(BM_RepackOverCache)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_RepackOverMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_FfmpegCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// Downloads the source into the cache once, so that the measured opens find it complete.
bool fillCache()
{
  // The object has to stay alive while the loop polls for the loaded bytes to reach the file size,
  // every 20 ms. After two minutes it gives up, so a stalled download ends the program instead of
  // hanging it.
  FileCache cache(g_url, 0);
  if (!cache.open(g_url, false, 0, 0, false)) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (cache.getBytesLoaded() != cache.fileSize()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  cTempDeviceRoot root;
  root.makeDir("/Internal Card/RUNTIME/CACHE3");
  kbd_init();
  g_m4aPath = root.root() + "/hour.m4a";
  g_outPath = root.root() + "/hour.aac";
  std::printf("making %d s of fragmented AAC with ffmpeg...\n", kSeconds);
  // The fragment duration is in microseconds, so 1000000 gives one-second fragments, roughly 3600
  // of them for the hour. The second command copies the audio unchanged into ADTS, and that file
  // provides the reference size.
  if (!runProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                   "sine=frequency=440:duration=" + std::to_string(kSeconds), "-ac", "2", "-ar", "44100", "-c:a",
                   "aac", "-b:a", "128k", "-f", "mp4", "-movflags",
                   "+frag_keyframe+empty_moov+default_base_moof+global_sidx", "-frag_duration", "1000000",
                   g_m4aPath}) ||
      !runProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", g_m4aPath, "-c", "copy", "-f", "adts",
                   g_outPath})) {
    std::fprintf(stderr, "ffmpeg could not make the source\n");
    return 1;
  }
  std::ifstream in(g_m4aPath, std::ios::binary);
  g_m4a.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  g_sourceBytes = g_m4a.size();
  g_adtsBytes = std::filesystem::file_size(g_outPath);
  // The server is a local of main so that its URL still answers while the benchmarks open the
  // cache.
  cFakeHttpServer server;
  server.serve("/hour.m4a", g_m4a, "audio/mp4");
  g_url = server.url("/hour.m4a");
  if (!fillCache()) {
    std::fprintf(stderr, "the cache could not be filled\n");
    return 1;
  }
  cRateReporter reporter{double(g_sourceBytes)};
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double cacheRate = reporter.rate("BM_RepackOverCache");
  const double ffmpegRate = reporter.rate("BM_FfmpegCopy");
  // The ratio sets the cache run against ffmpeg; the memory run is left out of it. Requiring both
  // rates to be positive also keeps the division valid.
  if (cacheRate > 0 && ffmpegRate > 0)
    std::printf("repacking over the cache %.1f MiB/s, ffmpeg -c copy -f adts %.1f MiB/s, ratio %.2f (goal >= 0.50)\n",
                cacheRate / 1048576, ffmpegRate / 1048576, cacheRate / ffmpegRate);
  benchmark::Shutdown();
  return 0;
}
