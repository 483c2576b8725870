// Save rate of a TV archive programme: download_telecast fetching 60 segments one by one into
// temporary files and appending their audio, against ffmpeg reading the same playlist over
// HTTP and copying the audio out. Both outputs are checked to be the same length.
#include "bench/rate_reporter.h"
#include "online/limehd/limehd_archive.h"
#include "testsupport/cFakeHttpServer.h"
#include "testsupport/cFakeTvArchiveServer.h"
#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/phrase_msgdb_fixture.h"
#include "testsupport/run_program.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kSegments = 60;
constexpr int kSecondsEach = 10;
// Start of the programme in seconds. With 60 segments of 10 s it ends at 1700000600.
constexpr int kBegin = 1700000000;
// A path as the device sees it; hostPath turns it into the real file for the size check.
constexpr char kTarget[] = "/External Card/programme.aac";

// Points at the local root in main, which outlives the benchmark run.
cTempDeviceRoot* g_root = nullptr;
// Playlist names are appended to this with no separator, so it has to end in a slash.
std::string g_base;
uint64_t g_segmentBytes = 0;
uint64_t g_adtsBytes = 0;

void report(benchmark::State& state)
{
  // The size of all the transport stream segments together counts as one round's work, for both
  // programs alike.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g_segmentBytes));
}

void BM_DownloadTelecast(benchmark::State& state)
{
  for (auto _ : state) {
    // download_telecast takes a begin and an end, while the playlist name below carries a begin
    // and a length: 1700000000 and 1700000600 here, 1700000000 and 600 there.
    if (!download_telecast(g_base, kBegin, kBegin + kSegments * kSecondsEach, kTarget) ||
        std::filesystem::file_size(g_root->hostPath(kTarget)) != g_adtsBytes) {
      state.SkipWithError("download_telecast failed or its audio differs in length from ffmpeg's");
      return;
    }
  }
  report(state);
}

void BM_FfmpegCopy(benchmark::State& state)
{
  // Gives "tracks-a1/index-1700000000-600.m3u8" under the base, the same stretch of time that
  // download_telecast is asked for.
  const std::string playlist =
      g_base + "tracks-a1/index-" + std::to_string(kBegin) + "-" + std::to_string(kSegments * kSecondsEach) + ".m3u8";
  // A file of its own, apart from both the device target and the reference made in main.
  const std::string out = g_root->root() + "/ffmpeg.aac";
  for (auto _ : state) {
    if (!runProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", playlist, "-map", "0:a", "-c", "copy",
                     "-f", "adts", out}) ||
        std::filesystem::file_size(out) != g_adtsBytes) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
  }
  report(state);
}

// Wall time covers the waiting on HTTP and the work of the ffmpeg child process, neither of which
// shows in this process's processor time.
BENCHMARK(BM_DownloadTelecast)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_FfmpegCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  cTempDeviceRoot root;
  g_root = &root;
  // The spoken percentages go to the null device with one-letter rows, as on a device whose
  // voice is fast; the save itself is what is measured.
  setenv("VOCAMOR_AUDIO", "null", 1);
  cPhraseMsgDb messages(root.hostPath("/Internal Card/bin/msg2025.db"));
  // Both ends are included, so each whole percentage from 0 to 100 has a row.
  for (int n = 0; n <= 100; ++n) messages.addText("MSGID_" + std::to_string(n), "\xd0\xb0");
  for (const char* id : {"MSGID_PERCENT1", "MSGID_PERCENT2", "MSGID_PERCENT3"}) messages.addText(id, "\xd0\xb0");
  // The target's folder is made beforehand, as is the temporary folder on the next line, so that
  // the timed saves start with both in place.
  std::filesystem::create_directories(root.hostPath("/External Card"));
  std::filesystem::create_directories(root.hostPath("/Internal Card/RUNTIME/TMP"));
  const std::string folder = root.root() + "/segments";
  std::filesystem::create_directories(folder);
  std::printf("making %d segments of %d s with ffmpeg...\n", kSegments, kSecondsEach);
  if (!cFakeTvArchiveServer::makeSegments(folder, kSegments, kSecondsEach)) {
    std::fprintf(stderr, "ffmpeg could not make the segments\n");
    return 1;
  }
  std::vector<std::string> segments;
  std::string adts;
  for (int i = 0; i < kSegments; ++i) {
    // These names have to match the files that makeSegments has just written to the folder:
    // seg0.ts to seg59.ts.
    const std::string segment = folder + "/seg" + std::to_string(i) + ".ts";
    segments.push_back(segment);
    g_segmentBytes += std::filesystem::file_size(segment);
  }
  // The server is declared before the archive that refers to it, so it is destroyed after it. Both
  // stay alive until main returns and so can answer the requests of every round.
  cFakeHttpServer server;
  cFakeTvArchiveServer archive(server);
  g_base = archive.archive("/arch/1/", kBegin, kSegments * kSecondsEach, segments, 1, kSecondsEach);
  // The reference is read through the same playlist as the benchmarks use, so its length covers
  // the same segments joined in the same way.
  if (!runProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i",
                   g_base + "tracks-a1/index-" + std::to_string(kBegin) + "-" +
                       std::to_string(kSegments * kSecondsEach) + ".m3u8",
                   "-map", "0:a", "-c", "copy", "-f", "adts", root.root() + "/reference.aac"})) {
    std::fprintf(stderr, "ffmpeg could not read the playlist\n");
    return 1;
  }
  g_adtsBytes = std::filesystem::file_size(root.root() + "/reference.aac");
  // Built only now, because the byte total is complete only after the loop over the segments.
  cRateReporter reporter{double(g_segmentBytes)};
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ownRate = reporter.rate("BM_DownloadTelecast");
  const double ffmpegRate = reporter.rate("BM_FfmpegCopy");
  if (ownRate > 0 && ffmpegRate > 0)
    std::printf("download_telecast %.1f MiB/s, ffmpeg -i list.m3u8 -map 0:a -c copy %.1f MiB/s, ratio %.2f "
                "(goal >= 0.80)\n",
                ownRate / 1048576, ffmpegRate / 1048576, ownRate / ffmpegRate);
  benchmark::Shutdown();
  return 0;
}
