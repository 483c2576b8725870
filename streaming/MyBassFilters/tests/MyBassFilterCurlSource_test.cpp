// The network source over a local web server: resuming a partly downloaded file, servers that
// ignore ranges or set cookies on an intermediate page, reads and seeks that wait for the
// download, breaks and stops, and the answer the owner gets back.
#include "streaming/MyBassFilters/MyBassFilterCurlSource.h"
#include "streaming/MyBassFilters/MyBassFilterNull.h"

#include "app/keyboard/kbd.h"
#include "app/keyboard/kbd_codes.h"
#include "platform/wince/events.h"
#include "platform/wince/waits.h"
#include "sound/bassio/curl_safe.h"
#include "sound/bassio/tests/https_peers.h"
#include "streaming/bassfc/tests/filecache_fixture.h"
#include "testsupport/cFakeHttpCa.h"
#include "testsupport/cFakeHttpServer.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace {

using filecache_test::sameBytes;
using filecache_test::waitFor;

constexpr DWORD kNoLimit = INFINITE;
constexpr const char* kTmpDevice = "/Internal Card/RUNTIME/TMP/7-episode.mp3";
constexpr const wchar_t* kTmpWide = L"/Internal Card/RUNTIME/TMP/7-episode.mp3";

// Bytes that tell every position apart.
std::string body(size_t size, unsigned seed = 1)
{
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251 + seed * 17) & 0xFF);
  return bytes;
}

// An endless-body generator that sends only what the test has released and ends once the test
// finishes it: downloads that stand still exactly where a test needs them.
class cGatedBody {
public:
  explicit cGatedBody(std::string bytes) : m_bytes(std::move(bytes)) {}

  void release(size_t upTo)
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_released = std::min(upTo, m_bytes.size());
    m_changed.notify_all();
  }
  // Everything goes out, then the body ends.
  void finish() { release(m_bytes.size()); }

  cFakeHttpServer::Generator generator()
  {
    return [this](size_t offset) -> std::string {
      std::unique_lock<std::mutex> guard(m_lock);
      m_changed.wait_for(guard, std::chrono::seconds(60),
                         [&] { return m_released > offset || offset >= m_bytes.size(); });
      if (offset >= m_released) return {};
      return m_bytes.substr(offset, std::min<size_t>(m_released - offset, 4096));
    };
  }

private:
  std::string m_bytes;
  size_t m_released = 0;
  std::mutex m_lock;
  std::condition_variable m_changed;
};

struct sProgress {
  std::mutex lock;
  std::vector<std::pair<uint64_t, uint64_t>> calls;

  static void record(uint64_t present, uint64_t total, void* self)
  {
    auto* progress = static_cast<sProgress*>(self);
    std::lock_guard<std::mutex> guard(progress->lock);
    progress->calls.emplace_back(present, total);
  }
  std::vector<std::pair<uint64_t, uint64_t>> snapshot()
  {
    std::lock_guard<std::mutex> guard(lock);
    return calls;
  }
};

struct sLog {
  std::mutex lock;
  std::vector<std::string> lines;

  static void record(int, int, const char* text, void* self)
  {
    auto* log = static_cast<sLog*>(self);
    std::lock_guard<std::mutex> guard(log->lock);
    log->lines.emplace_back(text);
  }
  bool contains(const std::string& part)
  {
    std::lock_guard<std::mutex> guard(lock);
    for (const auto& line : lines) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }
};

class cCurlSourceTest : public ::testing::Test {
protected:
  cCurlSourceTest()
  {
    kbd_init();
    m_root.makeDir("/Internal Card/RUNTIME/TMP");
    m_source.set_log_callback(sLog::record, &m_log);
  }
  ~cCurlSourceTest() override
  {
    m_gate.finish();
    m_source.close_downloader();
    kbd_take_pending_key();
  }

  void configure(const std::string& path, uint64_t total = 0, const std::vector<std::string>* headers = nullptr)
  {
    m_source.configure(m_server.url(path), kTmpWide, total, nullptr, headers);
  }
  std::string downloaded() const { return m_root.readFile(kTmpDevice); }
  // Opens the source on an endless download and waits until the `released` bytes that have
  // come are written; `keyBreak` lets the Stop key break it.
  bool openEndlessUntil(size_t released, bool keyBreak = false)
  {
    m_server.serveEndless("/ep.mp3", m_gate.generator());
    configure("/ep.mp3");
    m_gate.release(released);
    if (keyBreak) m_source.set_key_break(true);
    return m_source.open_downloader() == eStateOpened &&
           waitFor([&] { return m_source.bytes_written() == released; });
  }
  // Reads whatever the source serves from its read position on until -1.
  std::string readAll()
  {
    std::string all;
    char buffer[700];
    for (;;) {
      const int64_t got = m_source.read_provider(buffer, sizeof buffer, 0);
      if (got < 0) break;
      all.append(buffer, static_cast<size_t>(got));
    }
    return all;
  }

  cTempDeviceRoot m_root;
  cGatedBody m_gate{body(8000, 3)};
  cFakeHttpServer m_server;
  sLog m_log;
  MyBassFilterCurlSource m_source;
};

TEST_F(cCurlSourceTest, DownloadsWholeAndServesTheFile)
{
  const std::string bytes = body(20000);
  m_server.serve("/ep.mp3", bytes, "audio/mpeg");
  configure("/ep.mp3", bytes.size());
  ASSERT_EQ(m_source.open_downloader(), eStateOpened);
  EXPECT_EQ(m_source.wait_downloader(kNoLimit), eStateSucceeded);
  EXPECT_TRUE(sameBytes(downloaded(), bytes));
  EXPECT_TRUE(sameBytes(readAll(), bytes));
  EXPECT_EQ(m_source.length_provider(), bytes.size());
  EXPECT_EQ(m_source.http_status(), 200);
  EXPECT_EQ(m_source.content_type(), "audio/mpeg");
  EXPECT_EQ(m_server.count("GET", "/ep.mp3", true), 0u);
  // Opening what is open or done changes nothing.
  EXPECT_EQ(m_source.open_downloader(), eStateAlreadyOpen);
  EXPECT_EQ(m_server.requestCount(), 1u);
  std::string name;
  EXPECT_EQ(m_source.self_downloader_name(&name), eStateSucceeded);
  EXPECT_EQ(name, "curl_downloader");
  EXPECT_EQ(m_source.output_file(), kTmpWide);
  m_source.close_downloader();
  m_source.delete_tmp_files();
  EXPECT_FALSE(m_root.exists(kTmpDevice));
}

// A file that already holds the first 1000 bytes asks for the rest and reports them at once;
// a server that ignores the range sends the whole body, of which only the missing part is kept.
TEST_F(cCurlSourceTest, ResumesWithARangeAndKeepsTheBodyWhenTheRangeIsIgnored)
{
  const std::string bytes = body(3000);
  for (const bool ignore : {false, true}) {
    SCOPED_TRACE(ignore ? "range ignored" : "range honoured");
    MyBassFilterCurlSource source;
    cFakeHttpServer server;
    server.serve("/ep.mp3", bytes, "audio/mpeg");
    server.ignoreRanges(ignore);
    m_root.writeFile(kTmpDevice, bytes.substr(0, 1000));
    sProgress progress;
    source.set_progress_callback(&progress, sProgress::record);
    source.configure(server.url("/ep.mp3"), kTmpWide, bytes.size(), nullptr, nullptr);
    ASSERT_EQ(source.open_downloader(), eStateOpened);
    EXPECT_EQ(source.wait_downloader(kNoLimit), eStateSucceeded);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].range, "bytes=1000-");
    EXPECT_EQ(source.range_start(), 1000u);
    const auto calls = progress.snapshot();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), std::make_pair(uint64_t{1000}, uint64_t{3000}));
    for (const auto& [present, total] : calls) {
      EXPECT_LE(present, 3000u);
      EXPECT_LE(total, 3000u);
    }
    EXPECT_TRUE(sameBytes(downloaded(), bytes));
    EXPECT_EQ(source.bytes_written(), bytes.size());
    source.close_downloader();
  }
}

// A page that sets a cookie is fetched again with the cookie, at most three times in all; its
// body never reaches the file, and a partly downloaded file is started afresh.
TEST_F(cCurlSourceTest, CookiePageIsFetchedAgainAtMostThreeTimes)
{
  const std::string audio = body(5000);
  struct sCase {
    const char* name;
    int cookiePages;  // answers that are a cookie page before the audio
    size_t present;   // bytes in the file before
    size_t requests;
    bool audioKept;
  } cases[] = {
      {"one cookie page", 1, 0, 2, true},
      {"cookie page on a resumed file", 1, 700, 2, true},
      {"cookie pages only", 5, 0, 3, false},
  };
  const std::string page = "<html><body>Please wait</body></html>";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_root.remove("/Internal Card/RUNTIME/WebClient2.cookie");
    cFakeHttpServer server;
    // A login page answers whatever range was asked.
    server.ignoreRanges(true);
    int answered = 0;
    server.handle("/ep.mp3", [&](const cFakeHttpServer::Request& request) {
      cFakeHttpServer::Answer answer;
      if (answered++ < c.cookiePages) {
        answer.contentType = "text/html; charset=utf-8";
        answer.headers.push_back({"Set-Cookie", "sid=s" + std::to_string(answered) + "; Path=/"});
        answer.body = page;
        return answer;
      }
      // The audio only for a request that brings the cookie.
      answer.status = request.header("Cookie").empty() ? 403 : 200;
      answer.contentType = "audio/mpeg";
      answer.body = audio;
      return answer;
    });
    if (c.present > 0) m_root.writeFile(kTmpDevice, audio.substr(0, c.present));
    else m_root.remove(kTmpDevice);
    MyBassFilterCurlSource source;
    source.configure(server.url("/ep.mp3"), kTmpWide, 0, nullptr, nullptr);
    ASSERT_EQ(source.open_downloader(), eStateOpened);
    EXPECT_EQ(source.wait_downloader(kNoLimit), eStateSucceeded);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), c.requests);
    EXPECT_EQ(source.rounds(), static_cast<int>(c.requests));
    EXPECT_EQ(requests[0].range, c.present > 0 ? "bytes=" + std::to_string(c.present) + "-" : "");
    for (size_t i = 1; i < requests.size(); ++i) {
      EXPECT_EQ(requests[i].range, "") << "round " << i + 1;
      EXPECT_NE(requests[i].header("Cookie").find("sid="), std::string::npos) << "round " << i + 1;
    }
    if (c.audioKept) {
      EXPECT_TRUE(sameBytes(downloaded(), audio));
      EXPECT_EQ(source.content_type(), "audio/mpeg");
    } else {
      // The third answer is kept whatever it is.
      EXPECT_EQ(downloaded(), page);
      EXPECT_EQ(source.content_type(), "text/html; charset=utf-8");
    }
    source.close_downloader();
  }
}

TEST_F(cCurlSourceTest, ReadsAtAndAcrossTheEndOfAFinishedDownload)
{
  const std::string bytes = body(100);
  m_server.serve("/ep.mp3", bytes);
  configure("/ep.mp3", bytes.size());
  ASSERT_EQ(m_source.open_downloader(), eStateOpened);
  ASSERT_EQ(m_source.wait_downloader(kNoLimit), eStateSucceeded);
  char buffer[128];
  EXPECT_EQ(m_source.read_provider(buffer, 60, 0), 60);
  EXPECT_EQ(std::string(buffer, 60), bytes.substr(0, 60));
  // Straddling the end: what is there.
  EXPECT_EQ(m_source.read_provider(buffer, 60, 0), 40);
  EXPECT_EQ(std::string(buffer, 40), bytes.substr(60));
  // At the end: the end of data.
  EXPECT_EQ(m_source.read_provider(buffer, 60, 0), -1);
  uint64_t position = 0;
  EXPECT_TRUE(m_source.tellg_provider(&position));
  EXPECT_EQ(position, 100u);
  // A limit reads that many instead.
  ASSERT_TRUE(m_source.seek_provider(10));
  EXPECT_EQ(m_source.read_provider(buffer, 5, 20), 20);
  EXPECT_EQ(std::string(buffer, 20), bytes.substr(10, 20));
  EXPECT_TRUE(m_source.seek_provider(100));
  EXPECT_FALSE(m_source.seek_provider(101));
  m_source.close_downloader();
  EXPECT_FALSE(m_source.tellg_provider(&position));
}

// A seek or read beyond the bytes written waits for them; once the download ends short of the
// offset the seek fails and a read gets what is there.
TEST_F(cCurlSourceTest, SeekBeyondTheDownloadWaitsAndFailsWhenItEndsFirst)
{
  const std::string bytes = body(8000, 3);
  ASSERT_TRUE(openEndlessUntil(1000));

  auto seek = std::async(std::launch::async, [&] { return m_source.seek_provider(3000); });
  EXPECT_EQ(seek.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  m_gate.release(3500);
  ASSERT_EQ(seek.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_TRUE(seek.get());
  EXPECT_GE(m_source.bytes_written(), 3000u);
  char buffer[16];
  ASSERT_EQ(m_source.read_provider(buffer, sizeof buffer, 0), 16);
  EXPECT_EQ(std::string(buffer, 16), bytes.substr(3000, 16));

  auto beyond = std::async(std::launch::async, [&] { return m_source.seek_provider(9000); });
  EXPECT_EQ(beyond.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  m_gate.finish();
  ASSERT_EQ(beyond.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_FALSE(beyond.get());
  EXPECT_EQ(m_source.wait_downloader(kNoLimit), eStateSucceeded);
  EXPECT_EQ(m_source.length_provider(), 0u) << "no length was announced";
  // The position stayed where the last good seek left it.
  EXPECT_TRUE(sameBytes(readAll(), bytes.substr(3016)));
}

TEST_F(cCurlSourceTest, BreakKeyEndsTheWaitAndAnswersCancelled)
{
  ASSERT_TRUE(openEndlessUntil(500, true));
  EXPECT_EQ(m_source.wait_downloader(0), eStateOpened) << "a time-out leaves it open";
  kbd_replace_pending_key(eScanStop);
  EXPECT_EQ(m_source.wait_downloader(kNoLimit), eStateInterrupted);
  EXPECT_EQ(kbd_pending_key(), eScanNone) << "the break took the key";
  // The download goes on after the break.
  m_gate.release(2000);
  ASSERT_TRUE(waitFor([&] { return m_source.bytes_written() == 2000; }));

  std::string text;
  std::string type;
  long status = 0;
  ASSERT_TRUE(m_source.GetResponse(&text, &type, &status));
  EXPECT_EQ(text, "Отменено");
  EXPECT_EQ(type, "plain/text");
  EXPECT_EQ(status, 200);
  m_source.close_downloader();
  EXPECT_EQ(m_source.state(), eStateInterrupted);
  EXPECT_EQ(m_source.download_thread(), nullptr);
}

// A stop aborts the transfer; opened again, the object resumes where the file ends.
TEST_F(cCurlSourceTest, StopInterruptsAndTheNextOpenResumes)
{
  const std::string bytes = body(8000, 3);
  ASSERT_TRUE(openEndlessUntil(1200));
  SetEvent(m_source.stop_event());
  EXPECT_EQ(m_source.wait_downloader(kNoLimit), eStateInterrupted);
  EXPECT_EQ(m_source.last_curl_result(), CURLE_ABORTED_BY_CALLBACK);
  m_source.close_downloader();
  EXPECT_TRUE(sameBytes(downloaded(), bytes.substr(0, 1200)));

  // Opened again (here on a mirror that sends it whole at once), the download resumes.
  m_server.serve("/mirror.mp3", bytes, "audio/mpeg");
  configure("/mirror.mp3");
  ASSERT_EQ(m_source.open_downloader(), eStateOpened);
  EXPECT_EQ(m_source.wait_downloader(kNoLimit), eStateSucceeded);
  EXPECT_EQ(m_server.requests().back().path, "/mirror.mp3");
  EXPECT_EQ(m_server.requests().back().range, "bytes=1200-");
  EXPECT_TRUE(sameBytes(downloaded(), bytes));
  EXPECT_TRUE(sameBytes(readAll(), bytes));
  m_source.close_downloader();
}

// Once a download of the object completed (here after a break ended the owner's wait), opening
// it again fetches nothing and the wait reports the download done.
TEST_F(cCurlSourceTest, CompletedDownloadIsNotFetchedAgain)
{
  m_server.serveEndless("/ep.mp3", m_gate.generator());
  configure("/ep.mp3");
  m_gate.release(300);
  m_source.set_key_break(true);
  ASSERT_EQ(m_source.open_downloader(), eStateOpened);
  kbd_replace_pending_key(eScanStop);
  EXPECT_EQ(m_source.wait_downloader(kNoLimit), eStateInterrupted);
  m_gate.finish();
  ASSERT_TRUE(waitFor([&] { return WaitForSingleObject(m_source.download_thread(), 0) == WAIT_OBJECT_0; }));
  m_source.close_downloader();
  ASSERT_EQ(m_source.state(), eStateInterrupted);
  ASSERT_EQ(m_source.http_status(), 200);

  m_source.set_key_break(false);
  const size_t before = m_server.requestCount();
  ASSERT_EQ(m_source.open_downloader(), eStateOpened);
  EXPECT_EQ(m_source.wait_downloader(kNoLimit), eStateSucceeded);
  EXPECT_EQ(m_server.requestCount(), before);
  EXPECT_TRUE(sameBytes(readAll(), body(8000, 3)));
}

TEST_F(cCurlSourceTest, FailuresEndInTheirStates)
{
  m_server.fail("/missing.mp3", 404);
  struct sCase {
    const char* name;
    std::string url;
    int state;
    long status;
  } cases[] = {
      {"not found", m_server.url("/missing.mp3"), eStateHttpError, 404},
      {"nobody listens", "http://127.0.0.1:1/ep.mp3", eStateCurlConnectionError, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MyBassFilterCurlSource source;
    m_root.remove(kTmpDevice);
    source.configure(c.url, kTmpWide, 0, nullptr, nullptr);
    ASSERT_EQ(source.open_downloader(), eStateOpened);
    EXPECT_EQ(source.wait_downloader(kNoLimit), c.state);
    EXPECT_EQ(source.http_status(), c.status);
    // A reader waiting for data ends with the download.
    char buffer[8];
    EXPECT_FALSE(source.seek_provider(1u << 20));
    EXPECT_EQ(source.read_provider(buffer, sizeof buffer, 0) > 0, c.status == 404);
    source.close_downloader();
  }
}

TEST_F(cCurlSourceTest, OpenFailsWhenTheTemporaryFileCannotBeMade)
{
  m_server.serve("/ep.mp3", body(10));
  m_source.configure(m_server.url("/ep.mp3"), L"/Internal Card/RUNTIME/NOSUCH/ep.mp3", 0, nullptr, nullptr);
  EXPECT_EQ(m_source.open_downloader(), eStateIoError);
  EXPECT_EQ(m_source.state(), eStateIoError);
  EXPECT_EQ(m_source.download_thread(), nullptr);
  EXPECT_EQ(m_server.requestCount(), 0u);
  EXPECT_TRUE(m_log.contains("MyBassFilterCurlSource::self_open_downloader: cannot create fail pair"));
  EXPECT_FALSE(m_source.GetResponse(nullptr, nullptr, nullptr));
}

// The answer text of a text answer is the page without its markup; an empty page and a failed
// download have fixed answers or none.
TEST_F(cCurlSourceTest, ResponseOfTextAnswers)
{
  struct sCase {
    const char* name;
    int status;
    const char* type;
    std::string page;
    int state;
    std::string text;
  } cases[] = {
      {"error page", 404, "text/html", "<html><body><h1>Not</h1><p>found</p></body></html>", eStateHttpError,
       "Not found "},
      {"empty page", 200, "text/html", "", eStateSucceeded, "Сервер вернул пустой ответ"},
      {"plain text", 200, "text/plain", "Episode withdrawn", eStateSucceeded, "Episode withdrawn"},
      {"audio", 200, "audio/mpeg", "ID3", eStateSucceeded, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cFakeHttpServer server;
    server.handle("/ep", [&](const cFakeHttpServer::Request&) {
      cFakeHttpServer::Answer answer;
      answer.status = c.status;
      answer.contentType = c.type;
      answer.body = c.page;
      return answer;
    });
    m_root.remove(kTmpDevice);
    MyBassFilterCurlSource source;
    source.configure(server.url("/ep"), kTmpWide, 0, nullptr, nullptr);
    ASSERT_EQ(source.open_downloader(), eStateOpened);
    EXPECT_EQ(source.wait_downloader(kNoLimit), c.state);
    source.close_downloader();
    std::string text = "old";
    std::string type;
    long status = 0;
    ASSERT_TRUE(source.GetResponse(&text, &type, &status));
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(status, c.status);
  }
}

TEST_F(cCurlSourceTest, HeaderLinesAgentAndSecretsInTheLog)
{
  const std::string bytes = body(100);
  m_server.handle("/ep.mp3", [&](const cFakeHttpServer::Request&) {
    cFakeHttpServer::Answer answer;
    answer.contentType = "audio/mpeg";
    answer.headers.push_back({"Set-Cookie", "session=cookievalue42; Path=/"});
    answer.body = bytes;
    return answer;
  });
  const std::vector<std::string> headers = {"Authorization: Bearer headersecret", "X-Episode: 7"};
  m_source.configure(m_server.url("/ep.mp3") + "?token=urlsecret", kTmpWide, 0, "Podcaster/1.0", &headers);
  m_root.writeFile(kTmpDevice, bytes.substr(0, 10));
  ASSERT_EQ(m_source.open_downloader(), eStateOpened);
  EXPECT_EQ(m_source.wait_downloader(kNoLimit), eStateSucceeded);
  const auto request = m_server.requests().at(0);
  EXPECT_EQ(request.header("Authorization"), "Bearer headersecret");
  EXPECT_EQ(request.header("X-Episode"), "7");
  EXPECT_EQ(request.header("User-Agent"), "Podcaster/1.0");
  EXPECT_EQ(request.query, "token=urlsecret");
  EXPECT_TRUE(m_log.contains("MyBassFilterCurlSource::_curl_prepare: CURLOPT_USERAGENT 'Podcaster/1.0'"));
  EXPECT_TRUE(m_log.contains("SVRAPI: MyBassFilterCurlSource::_curl_prepare: range: 10- url '"));
  EXPECT_TRUE(m_log.contains("> Received header: Set-Cookie:"));
  for (const char* secret : {"urlsecret", "headersecret", "cookievalue42"}) {
    EXPECT_FALSE(m_log.contains(secret)) << secret;
  }
}

// As the first filter of a chain: opened and closed through the last filter, which reads the
// download from its start; a source that cannot open keeps the later filter closed.
TEST_F(cCurlSourceTest, FirstFilterOfAChain)
{
  const std::string bytes = body(5000);
  m_server.serve("/ep.mp3", bytes, "audio/mpeg");
  MyBassFilterNull last;
  last.set_parent(&m_source);
  configure("/ep.mp3", bytes.size());
  ASSERT_EQ(last.open_downloader(), eStateOpened);
  EXPECT_EQ(m_source.state(), eStateOpened);
  std::string all;
  char buffer[1000];
  for (int64_t got; (got = last.read_provider(buffer, sizeof buffer, 0)) > 0;) all.append(buffer, got);
  EXPECT_TRUE(sameBytes(all, bytes));
  EXPECT_EQ(m_source.wait_downloader(kNoLimit), eStateSucceeded);
  last.close_downloader();
  EXPECT_EQ(m_source.download_thread(), nullptr);
  uint64_t position = 0;
  EXPECT_FALSE(m_source.tellg_provider(&position)) << "the reading side is closed";
  EXPECT_EQ(last.output_file(), kTmpWide);

  MyBassFilterCurlSource failing;
  MyBassFilterNull after;
  after.set_parent(&failing);
  failing.configure(m_server.url("/ep.mp3"), L"/Internal Card/RUNTIME/NOSUCH/ep.mp3", 0, nullptr, nullptr);
  EXPECT_EQ(after.open_downloader(), eStateIoError);
  EXPECT_EQ(failing.state(), eStateIoError);
  EXPECT_EQ(after.state(), eStateUnknown);
}

// Peers are verified: a server whose authority is not trusted gets no request.
TEST_F(cCurlSourceTest, HttpsNeedsATrustedPeer)
{
  sHttpsPeers peers(m_root);
  ASSERT_TRUE(peers.ok());
  cFakeHttpServer& good = peers.good;
  cFakeHttpServer& bad = peers.bad;
  const std::string bytes = body(3000);
  good.serve("/ep.mp3", bytes);
  bad.serve("/ep.mp3", bytes);
  setenv(HTTP_CA_FILE_ENV, peers.trusted.caFile().c_str(), 1);
  for (cFakeHttpServer* server : {&good, &bad}) {
    const bool trustedPeer = server == &good;
    SCOPED_TRACE(trustedPeer ? "trusted" : "unknown authority");
    m_root.remove(kTmpDevice);
    MyBassFilterCurlSource source;
    source.configure(server->url("/ep.mp3"), kTmpWide, 0, nullptr, nullptr);
    ASSERT_EQ(source.open_downloader(), eStateOpened);
    EXPECT_EQ(source.wait_downloader(kNoLimit), trustedPeer ? eStateSucceeded : eStateCurlConnectionError);
    source.close_downloader();
    EXPECT_TRUE(sameBytes(downloaded(), trustedPeer ? bytes : std::string()));
  }
  unsetenv(HTTP_CA_FILE_ENV);
  EXPECT_EQ(bad.requests().size(), 0u);
}

}  // namespace
