#include "testsupport/cFakeStationServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// A plain HTTP/1.0 reader of one GET, so the test sees exactly when the server ends a stream.
class cRawReader {
public:
  // `sendAfter`: how long the reader waits between connecting and sending its request, as a
  // player on a busy host may.
  cRawReader(int port, const std::string& path, const std::string& agent = "",
             std::chrono::milliseconds sendAfter = std::chrono::milliseconds(0))
  {
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
    if (sendAfter.count() > 0) std::this_thread::sleep_for(sendAfter);
    std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n";
    if (!agent.empty()) request += "User-Agent: " + agent + "\r\n";
    request += "\r\n";
    m_open = send(m_fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size());
  }
  ~cRawReader() { close(m_fd); }

  // Reads until `bytes` are in or the connection ends or `bound` passes; false once it ended.
  bool readUntil(size_t bytes, std::chrono::milliseconds bound = std::chrono::seconds(20))
  {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (m_open && m_received.size() < bytes && std::chrono::steady_clock::now() < deadline) {
      pollfd ready{m_fd, POLLIN, 0};
      if (poll(&ready, 1, 50) <= 0) continue;
      char buffer[16384];
      const ssize_t got = recv(m_fd, buffer, sizeof buffer, 0);
      if (got <= 0) {
        m_open = false;
        break;
      }
      m_received.append(buffer, static_cast<size_t>(got));
    }
    return m_open;
  }

  bool open() const { return m_open; }
  std::string head() const { return m_received.substr(0, m_received.find("\r\n\r\n")); }
  std::string body() const
  {
    const size_t end = m_received.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : m_received.substr(end + 4);
  }

private:
  int m_fd = -1;
  bool m_open = false;
  std::string m_received;
};

// What ffprobe says of the first audio stream in `bytes`: "codec,sample rate,channels".
std::string probe(const std::string& bytes)
{
  char name[] = "/tmp/station_probe_XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return {};
  close(fd);
  std::ofstream(name, std::ios::binary) << bytes;
  const std::string command = std::string("ffprobe -v error -select_streams a:0 -show_entries "
                                          "stream=codec_name,sample_rate,channels -of csv=p=0 ") +
                              name;
  std::string answer;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char line[256];
    while (fgets(line, sizeof line, pipe)) answer += line;
    pclose(pipe);
  }
  std::remove(name);
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
  return answer;
}

}  // namespace

TEST(FakeStationServer, StreamsDecodableToneEndlessly)
{
  struct sCase {
    cFakeStationServer::eFormat format;
    int channels;
    const char* expected;
  };
  const sCase cases[] = {
      {cFakeStationServer::eMp3, 1, "mp3,44100,1"},
      {cFakeStationServer::eMp3, 2, "mp3,44100,2"},
      {cFakeStationServer::eAdts, 2, "aac,44100,2"},
      {cFakeStationServer::eAdts, 1, "aac,44100,1"},
  };
  cFakeStationServer server(20);
  for (const sCase& station : cases) {
    SCOPED_TRACE(station.expected);
    const std::string path = "/live" + std::to_string(&station - cases);
    ASSERT_TRUE(server.addStation(path, station.format, station.channels));
    cRawReader reader(server.http().port(), path, "probe/1.0");
    // Beyond the ten seconds ffmpeg made: the stream loops instead of ending.
    ASSERT_TRUE(reader.readUntil(220000));
    EXPECT_NE(reader.head().find(" 200 "), std::string::npos) << reader.head();
    EXPECT_EQ(probe(reader.body()), station.expected);
    EXPECT_EQ(server.requests(path), 1u);
    EXPECT_EQ(server.lastUserAgent(path), "probe/1.0");
  }
}

TEST(FakeStationServer, DropEndsTheStreamAndRefuseAnswers503)
{
  cFakeStationServer server(4);
  ASSERT_TRUE(server.addStation("/live.mp3", cFakeStationServer::eMp3, 2));
  cRawReader first(server.http().port(), "/live.mp3");
  ASSERT_TRUE(first.readUntil(4000));
  cRawReader other(server.http().port(), "/other.mp3");
  ASSERT_TRUE(other.readUntil(10));

  server.dropConnections("/live.mp3");
  EXPECT_FALSE(first.readUntil(std::string::npos));

  server.refuse("/live.mp3", true);
  cRawReader refused(server.http().port(), "/live.mp3");
  refused.readUntil(std::string::npos);
  EXPECT_NE(refused.head().find(" 503 "), std::string::npos) << refused.head();

  server.refuse("/live.mp3", false);
  cRawReader again(server.http().port(), "/live.mp3");
  ASSERT_TRUE(again.readUntil(20000));
  EXPECT_EQ(probe(again.body()), "mp3,44100,2");
  EXPECT_EQ(server.requests("/live.mp3"), 3u);
  EXPECT_EQ(server.lastUserAgent("/live.mp3"), "");
}

// A player whose request comes late, its thread held up on a loaded host after it connected,
// still gets the stream: the server does not give up on a connection whose request has not come
// within the HTTP library's own few seconds (the player would see an empty reply).
TEST(FakeStationServer, ARequestSentLateAfterConnectingIsAnswered)
{
  cFakeStationServer server(4);
  ASSERT_TRUE(server.addStation("/live.mp3", cFakeStationServer::eMp3, 2));
  cRawReader late(server.http().port(), "/live.mp3", "late/1.0", std::chrono::seconds(7));
  ASSERT_TRUE(late.readUntil(4000)) << "the server closed the connection: " << late.head();
  EXPECT_NE(late.head().find(" 200 "), std::string::npos) << late.head();
  EXPECT_EQ(server.lastUserAgent("/live.mp3"), "late/1.0");
}

namespace {

// The port of a URL "http://127.0.0.1:PORT/...".
int portOf(const std::string& url)
{
  const size_t colon = url.find(':', url.find("//"));
  return std::stoi(url.substr(colon + 1));
}

}  // namespace

// The old servers' answers: "ICY 200 OK" with icy- headers before the stream, or the stream
// alone; a path the listener does not serve gets the ICY refusal. The listener ends with
// readers still connected.
TEST(FakeStationServer, RawListenerAnswersAsOldServersDo)
{
  auto server = std::make_unique<cFakeStationServer>(20);
  ASSERT_TRUE(server->addIcyStation("/icy", cFakeStationServer::eMp3, 2));
  ASSERT_TRUE(server->addIcyStation("/bare", cFakeStationServer::eMp3, 1, 440, cFakeStationServer::eBareAnswer));
  const int port = portOf(server->url("/icy"));
  EXPECT_EQ(portOf(server->url("/bare")), port);
  EXPECT_NE(port, server->http().port());

  cRawReader icy(port, "/icy", "icy/1.0");
  ASSERT_TRUE(icy.readUntil(40000));
  EXPECT_EQ(icy.head().rfind("ICY 200 OK\r\n", 0), 0u) << icy.head();
  EXPECT_NE(icy.head().find("\r\nicy-name:"), std::string::npos);
  EXPECT_NE(icy.head().find("\r\ncontent-type:audio/mpeg"), std::string::npos);
  EXPECT_EQ(icy.head().find("HTTP/"), std::string::npos);
  EXPECT_EQ(probe(icy.body()), "mp3,44100,2");
  EXPECT_EQ(server->requests("/icy"), 1u);
  EXPECT_EQ(server->lastUserAgent("/icy"), "icy/1.0");

  cRawReader bare(port, "/bare");
  ASSERT_TRUE(bare.readUntil(40000));
  // The first byte is the first MP3 frame's sync: no status line, no headers.
  EXPECT_EQ(static_cast<unsigned char>(bare.head().at(0)), 0xFF);
  cRawReader second(port, "/bare");
  ASSERT_TRUE(second.readUntil(40000));
  EXPECT_EQ(server->requests("/bare"), 2u);

  cRawReader unknown(port, "/nothing");
  unknown.readUntil(std::string::npos);
  EXPECT_EQ(unknown.head(), "ICY 404 Resource Not Found");

  // Ends while `icy` and `bare` are still connected and being sent to.
  const auto start = std::chrono::steady_clock::now();
  server.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(FakeStationServer, PlaylistAddressesNameTheirStreams)
{
  cFakeStationServer server;
  const std::vector<std::string> streams = {"http://127.0.0.1:9/one.mp3", "http://127.0.0.1:9/two.mp3"};
  server.addPlaylist("/listen.pls", cFakeStationServer::ePls, streams);
  server.addPlaylist("/listen.m3u", cFakeStationServer::eM3u, streams);
  server.addPlaylist("/plain.m3u", cFakeStationServer::eM3uPlain, streams);
  const struct {
    const char* path;
    const char* type;
    const char* body;
  } rows[] = {
      {"/listen.pls", "audio/x-scpls",
       "[playlist]\nnumberofentries=2\nFile1=http://127.0.0.1:9/one.mp3\nTitle1=(#1 - 3/1000) Тестовое радио\n"
       "Length1=-1\nFile2=http://127.0.0.1:9/two.mp3\nTitle2=(#2 - 3/1000) Тестовое радио\nLength2=-1\nVersion=2\n"},
      {"/listen.m3u", "audio/x-mpegurl",
       "#EXTM3U\r\n#EXTINF:-1,Тестовое радио 1\r\nhttp://127.0.0.1:9/one.mp3\r\n#EXTINF:-1,Тестовое радио 2\r\n"
       "http://127.0.0.1:9/two.mp3\r\n"},
      {"/plain.m3u", "text/plain", "http://127.0.0.1:9/one.mp3\r\nhttp://127.0.0.1:9/two.mp3\r\n"},
  };
  for (const auto& row : rows) {
    cRawReader reader(server.http().port(), row.path);
    reader.readUntil(std::string::npos);
    EXPECT_NE(reader.head().find(std::string("Content-Type: ") + row.type), std::string::npos) << reader.head();
    EXPECT_EQ(reader.body(), row.body) << row.path;
  }
}
