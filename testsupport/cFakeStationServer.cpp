#include "testsupport/cFakeStationServer.h"

#include "platform/clock/slow_build.h"
#include "testsupport/run_program.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr int kSampleRate = 44100;
constexpr int kBitRate = 128000;
constexpr int kSeconds = 10;
// Sent this much faster than the bit rate, so a player's buffer fills instead of running dry
// on a loaded host.
constexpr double kLead = 1.25;
// Sent at once to each new listener, as radio servers do (the common default) so that players
// start without waiting for their first read at the stream's rate.
constexpr size_t kBurst = 65536;

// The `kSeconds` of tone encoded by ffmpeg; empty when ffmpeg failed.
std::string encodeTone(cFakeStationServer::eFormat format, int channels, int toneHz)
{
  char name[] = "/tmp/fake_station_XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return {};
  close(fd);
  std::vector<std::string> arguments = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                                        "-f", "lavfi", "-i",
                                        "sine=frequency=" + std::to_string(toneHz) + ":sample_rate=" +
                                            std::to_string(kSampleRate) + ":duration=" + std::to_string(kSeconds),
                                        "-ac", std::to_string(channels), "-b:a", std::to_string(kBitRate / 1000) + "k"};
  if (format == cFakeStationServer::eMp3) {
    // No Xing or ID3 header: a station sends bare frames, and the bytes loop as whole frames.
    for (const char* argument : {"-c:a", "libmp3lame", "-write_xing", "0", "-id3v2_version", "0", "-f", "mp3"}) {
      arguments.push_back(argument);
    }
  } else {
    for (const char* argument : {"-c:a", "aac", "-f", "adts"}) arguments.push_back(argument);
  }
  arguments.push_back(name);
  std::string bytes;
  if (runProgram(arguments)) {
    std::ifstream file(name, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  std::remove(name);
  return bytes;
}

}  // namespace

struct cFakeStationServer::sState {
  unsigned timeScale = 1;
  // A player on a loaded host may connect well before its request goes out.
  cFakeHttpServer http{cFakeHttpServer::eRequestWaitPatient};
  mutable std::mutex lock;
  struct sStation {
    std::shared_ptr<const std::string> bytes;
    std::string contentType;
    // What the generator hands out at a time: the server waits a pace after each piece it got,
    // so a piece must hold more than a pace's worth for the stream to reach its rate.
    size_t piece = 0;
  };
  std::map<std::string, sStation> stations;

  void serve(const std::string& path, const sStation& station)
  {
    auto bytes = station.bytes;
    http.serveEndless(
        path,
        [bytes, piece = station.piece](size_t offset) {
          const size_t at = offset % bytes->size();
          return bytes->substr(at, std::min(piece, bytes->size() - at));
        },
        station.contentType);
  }
};

cFakeStationServer::cFakeStationServer(unsigned timeScale) : m_state(std::make_unique<sState>())
{
  // The clock takes a smaller scale in a slow build; the streams keep pace with it.
  m_state->timeScale = clock_scale_for_build(timeScale);
}

cFakeStationServer::~cFakeStationServer() = default;

bool cFakeStationServer::addStation(const std::string& path, eFormat format, int channels, int toneHz)
{
  std::string bytes = encodeTone(format, channels, toneHz);
  if (bytes.empty()) {
    std::cerr << "cFakeStationServer: ffmpeg could not make the station " << path << "\n";
    return false;
  }
  sState::sStation station;
  station.bytes = std::make_shared<const std::string>(std::move(bytes));
  station.contentType = format == eMp3 ? "audio/mpeg" : "audio/aac";
  const auto rate = static_cast<size_t>(kBitRate / 8 * kLead * m_state->timeScale);
  station.piece = std::max<size_t>(4096, rate / 4);
  {
    std::lock_guard guard(m_state->lock);
    m_state->stations[path] = station;
  }
  m_state->http.throttle(path, rate, kBurst);
  m_state->serve(path, station);
  return true;
}

std::string cFakeStationServer::url(const std::string& path) const
{
  return m_state->http.url(path);
}

void cFakeStationServer::dropConnections(const std::string& path)
{
  m_state->http.dropConnections(path);
}

void cFakeStationServer::refuse(const std::string& path, bool on)
{
  sState::sStation station;
  {
    std::lock_guard guard(m_state->lock);
    auto found = m_state->stations.find(path);
    if (found == m_state->stations.end()) return;
    station = found->second;
  }
  if (on) {
    m_state->http.fail(path, 503);
  } else {
    m_state->serve(path, station);
  }
}

size_t cFakeStationServer::requests(const std::string& path) const
{
  return m_state->http.count("GET", path);
}

std::string cFakeStationServer::lastUserAgent(const std::string& path) const
{
  const auto seen = m_state->http.requests();
  for (auto request = seen.rbegin(); request != seen.rend(); ++request) {
    if (request->method == "GET" && request->path == path) return request->header("User-Agent");
  }
  return {};
}

cFakeHttpServer& cFakeStationServer::http()
{
  return m_state->http;
}
