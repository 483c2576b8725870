// Demultiplexing rate of DemuxTsSegment from a host file into a host file, against the ffmpeg
// tool extracting the same audio as ADTS. The segment is long, so that ffmpeg's process start
// weighs little; both outputs are checked to be the same length.
#include "bench/rate_reporter.h"
#include "streaming/MyBassFilters/Demux.h"
#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/run_program.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Both lavfi sources get this duration, so the sound and the picture end together.
constexpr int kSeconds = 600;

std::string g_segmentPath;
std::string g_outPath;
// main fills both sizes after the segment and the reference extraction exist, and before a
// benchmark runs.
uint64_t g_segmentBytes = 0;
uint64_t g_adtsBytes = 0;

void report(benchmark::State& state)
{
  // The rate counts the segment's bytes read, not the ADTS bytes written, in both benchmarks, so
  // that the two figures can be divided by each other.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g_segmentBytes));
}

void BM_DemuxTsSegment(benchmark::State& state)
{
  for (auto _ : state) {
    FILE* input = std::fopen(g_segmentPath.c_str(), "rb");
    // Mode "wb" empties the file left by the round before, so its length comes from this round
    // alone.
    FILE* output = std::fopen(g_outPath.c_str(), "wb");
    if (input == nullptr || output == nullptr) {
      state.SkipWithError("files");
      return;
    }
    DemuxTsSegment(input, 1, output);
    std::fclose(input);
    // Closing flushes what stdio still buffers. The size check below has to come after it, or the
    // file could measure short.
    std::fclose(output);
    if (std::filesystem::file_size(g_outPath) != g_adtsBytes) {
      state.SkipWithError("output differs from ffmpeg's");
      return;
    }
  }
  report(state);
}

void BM_FfmpegCopy(benchmark::State& state)
{
  for (auto _ : state) {
    if (!runProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", g_segmentPath, "-map", "0:a", "-c",
                     "copy", "-f", "adts", g_outPath}) ||
        std::filesystem::file_size(g_outPath) != g_adtsBytes) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
  }
  report(state);
}

// Wall time is used because ffmpeg works in a child process, whose processor time would not show
// in this one's.
BENCHMARK(BM_DemuxTsSegment)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_FfmpegCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  cTempDeviceRoot root;
  g_segmentPath = root.root() + "/seg.ts";
  // The reference extraction in main and both benchmarks write this same path.
  g_outPath = root.root() + "/seg.aac";
  std::printf("making a %d s segment with ffmpeg...\n", kSeconds);
  const std::string duration = ":duration=" + std::to_string(kSeconds);
  // The first command encodes a tone and a test picture, audio mapped before video, into MPEG-TS;
  // the second copies the audio out as the reference. If the first fails, the second is not
  // started.
  if (!runProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                   "sine=frequency=440" + duration, "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10" + duration,
                   "-map", "0", "-map", "1", "-ac", "2", "-ar", "44100", "-c:a", "aac", "-b:a", "128k", "-c:v",
                   "libx264", "-preset", "ultrafast", "-f", "mpegts", g_segmentPath}) ||
      !runProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", g_segmentPath, "-map", "0:a", "-c",
                   "copy", "-f", "adts", g_outPath})) {
    std::fprintf(stderr, "ffmpeg could not make the segment\n");
    return 1;
  }
  g_segmentBytes = std::filesystem::file_size(g_segmentPath);
  // The reference length must be read here, since the benchmarks overwrite the file.
  g_adtsBytes = std::filesystem::file_size(g_outPath);
  cRateReporter reporter{double(g_segmentBytes)};
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double demuxRate = reporter.rate("BM_DemuxTsSegment");
  const double ffmpegRate = reporter.rate("BM_FfmpegCopy");
  // A rate of zero leaves out the comparison, which also keeps the ratio from dividing by zero.
  if (demuxRate > 0 && ffmpegRate > 0)
    std::printf("DemuxTsSegment %.1f MiB/s, ffmpeg -map 0:a -c copy -f adts %.1f MiB/s, ratio %.2f (goal >= 0.50)\n",
                demuxRate / 1048576, ffmpegRate / 1048576, demuxRate / ffmpegRate);
  benchmark::Shutdown();
  return 0;
}
