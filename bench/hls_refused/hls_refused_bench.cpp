// Requests per second that a refused HLS playlist costs its server: a reader waits in its read
// (as BASS's creation of the stream does) for a playlist with comment lines before "#EXTM3U",
// and for one the server does not have, for a number of seconds of the program's clock (10 by
// default); the server counts the requests. The clock runs at the host's pace.
#include "platform/clock/clock.h"
#include "streaming/hls/HlsLiveReader.h"
#include "testsupport/cFakeHlsServer.h"
#include "testsupport/cTempDeviceRoot.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Ends the reader's wait once `seconds` of program time have passed since the first read.
struct sDeadline {
  uint32_t start = 0;
  uint32_t milliseconds = 0;
};

bool deadlinePassed(void* user)
{
  const auto* deadline = static_cast<sDeadline*>(user);
  return GetTickCount() - deadline->start >= deadline->milliseconds;
}

// The requests per second of program time for `path` while a reader waits on it.
double requestsPerSecond(cFakeHlsServer& server, const std::string& url, const std::string& path, unsigned seconds)
{
  HlsLiveReader reader(url, "");
  sDeadline deadline{GetTickCount(), seconds * 1000};
  reader.setBreakCheck(deadlinePassed, &deadline);
  reader.setOpening(true);
  const size_t before = server.requests(path);
  if (!reader.startPlaylist()) return -1;
  char block[4096];
  const DWORD got = reader.read(block, sizeof block);
  const uint32_t elapsed = GetTickCount() - deadline.start;
  if (got != 0) return -1;
  return static_cast<double>(server.requests(path) - before) * 1000.0 / elapsed;
}

}  // namespace

int main(int argc, char** argv)
{
  const unsigned seconds = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 10;
  cTempDeviceRoot root;
  clock_set_time_scale(1);
  cFakeHlsServer server(1);
  if (seconds == 0 || !server.start(cFakeHlsServer::eAdts, 4, 3, 0)) {
    std::fprintf(stderr, "usage: bench_hls_refused [seconds > 0]; the fake HLS station must start (ffmpeg)\n");
    return 1;
  }
  server.http().fail("/missing.m3u8", 404);
  const double refused = requestsPerSecond(server, server.serveRefused(), "/refused.m3u8", seconds);
  const double missing = requestsPerSecond(server, server.http().url("/missing.m3u8"), "/missing.m3u8", seconds);
  if (refused < 0 || missing < 0) {
    std::fprintf(stderr, "the reader did not wait as expected\n");
    return 1;
  }
  std::printf("refused playlist (comments before #EXTM3U): %.2f requests/s over %u s (goal <= 1)\n", refused, seconds);
  std::printf("missing playlist (404): %.2f requests/s over %u s (goal <= 1)\n", missing, seconds);
  return refused <= 1.0 && missing <= 1.0 ? 0 : 2;
}
