// Decodes a long MP3 (made here with the ffmpeg tool) through the user file stream from the
// device and from a fake web server on 127.0.0.1 (byte-range reads), and times opening a
// stream for playback both ways. Usage: player_stream_bench [seconds of audio, default 600]
#include "sound/bassio/bass_wrapper.h"
#include "sound/bassio/user_stream.h"
#include "testsupport/cFakeHttpServer.h"
#include "testsupport/cTempDeviceRoot.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start)
{
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Seconds to decode the whole stream of `path`; the decoded bytes go to `bytes`.
double decode(const std::wstring& path, uint64_t& bytes)
{
  const auto start = Clock::now();
  const HSTREAM stream = UserStreamCreate(path.c_str(), 0, 0);
  if (!stream) return -1;
  std::vector<char> block(65536);
  bytes = 0;
  for (;;) {
    const DWORD got = BASS_ChannelGetData(stream, block.data(), static_cast<DWORD>(block.size()));
    if (got == static_cast<DWORD>(-1)) break;
    bytes += got;
  }
  BASS_StreamFree(stream);
  return since(start);
}

// Mean milliseconds to open a playback stream of `path`, over `rounds` opens.
double openMs(const std::wstring& path, int rounds)
{
  const auto start = Clock::now();
  for (int i = 0; i < rounds; ++i) {
    const HSTREAM stream = WRP_BASS_StreamCreate3(path.c_str(), 1, nullptr, -1, nullptr);
    if (!stream) return -1;
    BASS_StreamFree(stream);
  }
  return since(start) * 1000 / rounds;
}

}  // namespace

int main(int argc, char** argv)
{
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 600;
  setenv("VOCAMOR_AUDIO", "null", 1);
  cTempDeviceRoot root;
  const std::string host = root.makeDir("/Internal Card/bench") + "/book.mp3";
  const std::string make = "ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=" + std::to_string(seconds) +
                           " -ac 1 -ar 22050 -b:a 32k '" + host + "'";
  if (std::system(make.c_str()) != 0 || !BASS_Init(-1, 44100, 0, nullptr, nullptr)) return 1;
  std::ifstream in(host, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  cFakeHttpServer server;
  server.serve("/book.mp3", bytes, "audio/mpeg");
  const std::string url = server.url("/book.mp3");
  const std::wstring local = L"/Internal Card/bench/book.mp3";
  const std::wstring remote(url.begin(), url.end());

  uint64_t localBytes = 0;
  uint64_t remoteBytes = 0;
  const double localSeconds = decode(local, localBytes);
  const double remoteSeconds = decode(remote, remoteBytes);
  const size_t ranges = server.count("GET", "/book.mp3", true);
  std::printf("%d s of 32 kbit/s MP3 (%zu bytes)\n", seconds, bytes.size());
  std::printf("decode, device file: %.3f s (%.0fx real time)\n", localSeconds, seconds / localSeconds);
  std::printf("decode, range reader: %.3f s (%.0fx real time), %zu range requests, %.1f KB each\n", remoteSeconds,
              seconds / remoteSeconds, ranges, ranges ? bytes.size() / 1024.0 / ranges : 0.0);
  std::printf("same PCM: %s\n", localBytes == remoteBytes ? "yes" : "no");
  std::printf("open for playback, device file: %.2f ms\n", openMs(local, 20));
  std::printf("open for playback, range reader: %.2f ms\n", openMs(remote, 20));
  BASS_Free();
  return 0;
}
