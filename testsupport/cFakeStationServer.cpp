#include "testsupport/cFakeStationServer.h"

#include "platform/clock/slow_build.h"
#include "testsupport/run_program.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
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

// The bytes of one station and how fast they go out.
struct sStationStream {
  std::shared_ptr<const std::string> bytes;
  std::string contentType;
  size_t bytesPerSecond = 0;
  size_t burst = 0;
  bool icyHead = true;  // false: the bytes alone
};

// A listener that answers as a SHOUTcast 1 server: it reads the request, answers "ICY 200 OK"
// with its icy- headers (no HTTP version anywhere) and sends the station's bytes at their pace
// until the listener leaves or the server ends. One thread accepts, one serves each connection;
// all are joined when the listener goes.
class cIcyListener {
public:
  cIcyListener()
  {
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_socket < 0 || ::pipe2(m_wake, O_CLOEXEC) != 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_socket, 16) != 0 ||
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { acceptConnections(); });
  }

  ~cIcyListener()
  {
    {
      std::lock_guard guard(m_lock);
      m_stopping = true;
      for (int client : m_clients) ::shutdown(client, SHUT_RDWR);
    }
    m_paced.notify_all();
    if (m_wake[1] >= 0) (void)!::write(m_wake[1], "x", 1);
    if (m_acceptor.joinable()) m_acceptor.join();
    std::vector<std::thread> serving;
    {
      std::lock_guard guard(m_lock);
      // Connections accepted after the first shutdown round.
      for (int client : m_clients) ::shutdown(client, SHUT_RDWR);
      serving.swap(m_serving);
    }
    for (std::thread& thread : serving) thread.join();
    for (int fd : {m_socket, m_wake[0], m_wake[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }
  cIcyListener(const cIcyListener&) = delete;
  cIcyListener& operator=(const cIcyListener&) = delete;

  int port() const { return m_port; }

  void add(const std::string& path, sStationStream stream)
  {
    std::lock_guard guard(m_lock);
    m_streams[path] = std::move(stream);
  }

  size_t requests(const std::string& path) const
  {
    std::lock_guard guard(m_lock);
    const auto found = m_requests.find(path);
    return found == m_requests.end() ? 0 : found->second;
  }

  std::string lastUserAgent(const std::string& path) const
  {
    std::lock_guard guard(m_lock);
    const auto found = m_agents.find(path);
    return found == m_agents.end() ? std::string() : found->second;
  }

private:
  void acceptConnections()
  {
    for (;;) {
      pollfd waits[2] = {{m_socket, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
      if (::poll(waits, 2, -1) < 0) continue;
      if (waits[1].revents != 0) return;
      const int client = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::lock_guard guard(m_lock);
      if (m_stopping) {
        ::close(client);
        return;
      }
      m_clients.insert(client);
      m_serving.emplace_back([this, client] { serve(client); });
    }
  }

  // The request's head, up to its blank line; empty when the client sent none in time.
  static std::string readRequest(int client)
  {
    // A player on a loaded host may connect well before its request goes out.
    timeval patience{};
    patience.tv_sec = static_cast<time_t>(clock_host_bound(std::chrono::seconds(30)).count() / 1000);
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    std::string head;
    char piece[1024];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384) {
      const ssize_t got = ::recv(client, piece, sizeof piece, 0);
      if (got <= 0) return {};
      head.append(piece, static_cast<size_t>(got));
    }
    return head;
  }

  static std::string headerOf(const std::string& head, const std::string& name)
  {
    size_t at = head.find("\r\n");
    while (at != std::string::npos && at + 2 < head.size()) {
      const size_t end = head.find("\r\n", at + 2);
      const std::string line = head.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2);
      const size_t colon = line.find(':');
      if (colon == name.size() && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0) {
        const size_t value = line.find_first_not_of(' ', colon + 1);
        return value == std::string::npos ? std::string() : line.substr(value);
      }
      at = end;
    }
    return {};
  }

  static bool sendAll(int client, const std::string& bytes)
  {
    size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t done = ::send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (done <= 0) return false;
      sent += static_cast<size_t>(done);
    }
    return true;
  }

  void serve(int client)
  {
    const std::string head = readRequest(client);
    const size_t pathStart = head.find(' ');
    const size_t pathEnd = pathStart == std::string::npos ? pathStart : head.find(' ', pathStart + 1);
    sStationStream stream;
    bool known = false;
    if (pathEnd != std::string::npos) {
      const std::string path = head.substr(pathStart + 1, pathEnd - pathStart - 1);
      std::lock_guard guard(m_lock);
      ++m_requests[path];
      m_agents[path] = headerOf(head, "User-Agent");
      const auto found = m_streams.find(path);
      if (found != m_streams.end()) {
        stream = found->second;
        known = true;
      }
    }
    if (known) {
      streamTo(client, stream);
    } else if (!head.empty()) {
      sendAll(client, "ICY 404 Resource Not Found\r\n\r\n");
    }
    std::lock_guard guard(m_lock);
    m_clients.erase(client);
    ::close(client);
  }

  void streamTo(int client, const sStationStream& stream)
  {
    // As a SHOUTcast 1.9 server answers a player that asked for no metadata.
    const std::string answer =
        "ICY 200 OK\r\n"
        "icy-notice1:<BR>This stream requires <a href=\"http://www.winamp.com/\">Winamp</a><BR>\r\n"
        "icy-notice2:SHOUTcast Distributed Network Audio Server/Linux v1.9.8<BR>\r\n"
        "icy-name:Test ICY station\r\nicy-genre:Test\r\nicy-url:http://localhost/\r\n"
        "content-type:" + stream.contentType + "\r\nicy-pub:1\r\nicy-br:128\r\n\r\n";
    if (stream.icyHead && !sendAll(client, answer)) return;
    const std::string& bytes = *stream.bytes;
    const auto start = std::chrono::steady_clock::now();
    size_t sent = 0;
    for (;;) {
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const auto allowed = static_cast<size_t>(stream.burst + seconds * double(stream.bytesPerSecond));
      if (sent < allowed) {
        const size_t at = sent % bytes.size();
        const size_t length = std::min({allowed - sent, bytes.size() - at, size_t(16384)});
        if (!sendAll(client, bytes.substr(at, length))) return;
        sent += length;
        continue;
      }
      std::unique_lock guard(m_lock);
      if (m_paced.wait_for(guard, std::chrono::milliseconds(20), [this] { return m_stopping; })) return;
    }
  }

  int m_socket = -1;
  int m_wake[2] = {-1, -1};
  int m_port = 0;
  std::thread m_acceptor;
  mutable std::mutex m_lock;
  std::condition_variable m_paced;
  bool m_stopping = false;
  std::set<int> m_clients;
  std::vector<std::thread> m_serving;
  std::map<std::string, sStationStream> m_streams;
  std::map<std::string, size_t> m_requests;
  std::map<std::string, std::string> m_agents;
};

std::string playlistBody(cFakeStationServer::ePlaylist kind, const std::vector<std::string>& streams)
{
  std::string body;
  if (kind == cFakeStationServer::ePls) {
    // As station directories write them: lower-case count, titles with a listener count.
    body = "[playlist]\nnumberofentries=" + std::to_string(streams.size()) + "\n";
    for (size_t i = 0; i < streams.size(); ++i) {
      const std::string n = std::to_string(i + 1);
      body += "File" + n + "=" + streams[i] + "\nTitle" + n + "=(#" + n + " - 3/1000) Тестовое радио\nLength" + n +
              "=-1\n";
    }
    return body + "Version=2\n";
  }
  if (kind == cFakeStationServer::eM3u) body = "#EXTM3U\r\n";
  for (size_t i = 0; i < streams.size(); ++i) {
    if (kind == cFakeStationServer::eM3u) body += "#EXTINF:-1,Тестовое радио " + std::to_string(i + 1) + "\r\n";
    body += streams[i] + "\r\n";
  }
  return body;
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
  // Made with the first ICY station; paths served there.
  std::unique_ptr<cIcyListener> icy;
  std::set<std::string> icyPaths;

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

bool cFakeStationServer::addIcyStation(const std::string& path, eFormat format, int channels, int toneHz,
                                       eRawAnswer answer)
{
  std::string bytes = encodeTone(format, channels, toneHz);
  if (bytes.empty()) {
    std::cerr << "cFakeStationServer: ffmpeg could not make the station " << path << "\n";
    return false;
  }
  sStationStream stream;
  stream.bytes = std::make_shared<const std::string>(std::move(bytes));
  stream.contentType = format == eMp3 ? "audio/mpeg" : "audio/aacp";
  stream.bytesPerSecond = static_cast<size_t>(kBitRate / 8 * kLead * m_state->timeScale);
  stream.burst = kBurst;
  stream.icyHead = answer == eIcyAnswer;
  std::lock_guard guard(m_state->lock);
  if (!m_state->icy) m_state->icy = std::make_unique<cIcyListener>();
  if (m_state->icy->port() == 0) {
    std::cerr << "cFakeStationServer: no listener for ICY stations\n";
    return false;
  }
  m_state->icy->add(path, std::move(stream));
  m_state->icyPaths.insert(path);
  return true;
}

void cFakeStationServer::addPlaylist(const std::string& path, ePlaylist kind, const std::vector<std::string>& streams)
{
  const char* type = kind == ePls ? "audio/x-scpls" : kind == eM3u ? "audio/x-mpegurl" : "text/plain";
  m_state->http.serve(path, playlistBody(kind, streams), type);
}

std::string cFakeStationServer::url(const std::string& path) const
{
  std::lock_guard guard(m_state->lock);
  if (m_state->icyPaths.count(path) != 0) return "http://127.0.0.1:" + std::to_string(m_state->icy->port()) + path;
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
  {
    std::lock_guard guard(m_state->lock);
    if (m_state->icyPaths.count(path) != 0) return m_state->icy->requests(path);
  }
  return m_state->http.count("GET", path);
}

std::string cFakeStationServer::lastUserAgent(const std::string& path) const
{
  {
    std::lock_guard guard(m_state->lock);
    if (m_state->icyPaths.count(path) != 0) return m_state->icy->lastUserAgent(path);
  }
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
