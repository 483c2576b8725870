// GetWebFile, getHttpFileSize and GetContentType: downloads into the file, which only a success
// leaves; the cancelled status on Stop in every form; a stalled, trickling or cut transfer ends
// as a failure said as one, a stall as a timeout; sizes with and without a length, and the content type's
// second request only for an error page in text.
#include "internet/webhelpers/tests/webhelpers_fixture.h"
#include "internet/webhelpers/web_helpers.h"
#include "internet/webhelpers/web_memory.h"
#include "internet/webhelpers/web_status_aloud.h"

#include "internet/webclient/web_client.h"

#include "testsupport/cFakeHttpServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <thread>

using namespace webhelpers_test;

namespace {

constexpr const char* kTarget = "/Internal Card/RUNTIME/download.bin";

class cWebFileTest : public cWebHelpersTest {
protected:
  std::string downloaded()
  {
    std::ifstream file(m_root.hostPath(kTarget), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

  static cFakeHttpServer::Handler answering(int status, std::string body, std::string contentType)
  {
    return [=](const cFakeHttpServer::Request&) {
      cFakeHttpServer::Answer answer;
      answer.status = status;
      answer.body = body;
      answer.contentType = contentType;
      return answer;
    };
  }
};

// A server that answers one HEAD request with the status text it is given, then closes.
class cOneAnswerServer {
public:
  explicit cOneAnswerServer(std::string answer) : m_answer(std::move(answer))
  {
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(m_listener, reinterpret_cast<sockaddr*>(&address), size);
    listen(m_listener, 1);
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] {
      const int connection = accept(m_listener, nullptr, nullptr);
      if (connection < 0) return;
      std::string request;
      char chunk[1024];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = recv(connection, chunk, sizeof chunk, 0);
        if (got <= 0) break;
        request.append(chunk, static_cast<size_t>(got));
      }
      send(connection, m_answer.data(), m_answer.size(), MSG_NOSIGNAL);
      close(connection);
    });
  }
  ~cOneAnswerServer()
  {
    shutdown(m_listener, SHUT_RDWR);
    m_thread.join();
    close(m_listener);
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/file.bin"; }

private:
  std::string m_answer;
  int m_listener = -1;
  int m_port = 0;
  std::thread m_thread;
};

TEST_F(cWebFileTest, TheAnswerGoesIntoTheFileWhateverItsStatus)
{
  cFakeHttpServer server;
  server.serve("/book.mp3", std::string(100000, 'b'), "audio/mpeg");
  server.handle("/missing.mp3", answering(404, "<html>not here</html>", "text/html"));
  struct sCase {
    std::string path;
    bool spoken;
    bool callback;
    long status;
    std::string body;
  };
  const sCase cases[] = {
      {"/book.mp3", true, true, 200, std::string(100000, 'b')},
      {"/book.mp3", false, true, 200, std::string(100000, 'b')},
      {"/book.mp3", false, false, 200, std::string(100000, 'b')},
      {"/missing.mp3", false, true, 404, ""},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.path + (c.callback ? (c.spoken ? " spoken" : " silent") : " loop"));
    long status = 0;
    EXPECT_TRUE(GetWebFile(server.url(c.path), kTarget, status, c.spoken, c.callback, 0));
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(downloaded(), c.body);
    EXPECT_EQ(std::filesystem::exists(m_root.hostPath(kTarget)), c.status == 200) << "the error page is no file";
  }
  long status = 0;
  EXPECT_TRUE(GetWebFileQuiet(server.url("/book.mp3"), kTarget, status));
  EXPECT_EQ(status, 200);

  // A file that cannot be made, and a failed transfer.
  EXPECT_FALSE(GetWebFile(server.url("/book.mp3"), "/Internal Card/no such folder/x.bin", status, false, true, 0));
  EXPECT_TRUE(GetWebFile("http://127.0.0.1:" + std::to_string(refusingPort()) + "/x", kTarget, status, false, true, 0));
  EXPECT_EQ(status, 0);
}

TEST_F(cWebFileTest, StopCancelsEveryFormOfTheDownloadWithStatus499)
{
  cFakeHttpServer server;
  server.serveEndless("/radio", [](size_t) { return std::string(1000, 'r'); });
  server.throttle("/radio", 20000);
  server.serve("/title.mp3", std::string(50000, 't'), "audio/mpeg");
  server.stall("/title.mp3", 1000);
  struct sCase {
    const char* form;
    std::function<bool(long&)> fetch;
  };
  const sCase cases[] = {
      {"silent", [&](long& status) { return GetWebFile(server.url("/radio"), kTarget, status, false, true, 0); }},
      {"spoken", [&](long& status) { return GetWebFile(server.url("/radio"), kTarget, status, true, true, 0); }},
      {"loop", [&](long& status) { return GetWebFile(server.url("/radio"), kTarget, status, false, false, 0); }},
      {"quiet, stalled", [&](long& status) { return GetWebFileQuiet(server.url("/title.mp3"), kTarget, status); }},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.form);
    long status = 0;
    const size_t before = server.requestCount();
    auto done = std::async(std::launch::async, [&] { return c.fetch(status); });
    ASSERT_TRUE(scripted_wait_until([&] { return server.requestCount() == before + 1; }));
    pressStop(true);
    ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(done.get());
    EXPECT_EQ(status, 499);
    // The key was taken by the download, and what it had written went with it.
    EXPECT_EQ(kbd_pending_key(), 0);
    EXPECT_FALSE(std::filesystem::exists(m_root.hostPath(kTarget)));
  }
  said();
  AloudWebFileFailure(499, CURLE_ABORTED_BY_CALLBACK);
  EXPECT_EQ(said(), Ids{"CANCELLED_1"});
}

// With no key pressed, a server that stalls after its headers, one that trickles and one that
// closes before the announced end each end the download as a failure, with no file left.
TEST_F(cWebFileTest, AStalledTricklingOrCutTransferFailsAndLeavesNoFile)
{
  cFakeHttpServer server;
  const std::string body(200000, 'b');
  for (const char* path : {"/stalled.mp3", "/trickling.mp3", "/cut.mp3"}) server.serve(path, body, "audio/mpeg");
  server.stall("/stalled.mp3");
  server.throttle("/trickling.mp3", 20, 2000);
  server.stall("/cut.mp3", 5000);
  struct sCase {
    const char* path;
    CURLcode code;
    Ids words;
  };
  const sCase cases[] = {
      {"/stalled.mp3", CURLE_OPERATION_TIMEDOUT, {"CURLE_ERROR_28", "TRY_AGAIN"}},
      {"/trickling.mp3", CURLE_OPERATION_TIMEDOUT, {"CURLE_ERROR_28", "TRY_AGAIN"}},
      {"/cut.mp3", CURLE_PARTIAL_FILE, {"CURLE_ERROR_18", "TRY_AGAIN"}},
  };
  known({"CURLE_ERROR_18"});
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.path);
    for (const bool quiet : {false, true}) {
      long status = -1;
      CURLcode code = CURLE_OK;
      const size_t before = server.requestCount();
      auto done = std::async(std::launch::async, [&] {
        return quiet ? GetWebFileQuiet(server.url(c.path), kTarget, status, &code)
                     : GetWebFile(server.url(c.path), kTarget, status, false, true, 0, &code);
      });
      // The cut one: the server closes the connection before the announced end.
      if (c.code == CURLE_PARTIAL_FILE) {
        ASSERT_TRUE(scripted_wait_until([&] { return server.requestCount() == before + 1; }));
        server.dropConnections(c.path);
      }
      ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready);
      EXPECT_TRUE(done.get());
      EXPECT_EQ(status, 0);
      EXPECT_EQ(code, c.code);
      EXPECT_FALSE(std::filesystem::exists(m_root.hostPath(kTarget)));
    }
    said();
    AloudWebFileFailure(0, c.code);
    EXPECT_EQ(said(), c.words);
  }
}

TEST_F(cWebFileTest, SpokenProgressSaysPercentagesAndSilentProgressNothing)
{
  cFakeHttpServer server;
  server.serve("/book.mp3", std::string(60000, 'b'), "audio/mpeg");
  // 2 s of host time, 40 s of the program's: reports are at least 5 s apart.
  server.throttle("/book.mp3", 30000);
  for (const bool spoken : {true, false}) {
    SCOPED_TRACE(spoken);
    long status = 0;
    EXPECT_TRUE(GetWebFile(server.url("/book.mp3"), kTarget, status, spoken, true, 0));
    EXPECT_EQ(status, 200);
    size_t percents = 0;
    for (const std::string& id : said()) percents += id.rfind("PERCENT", 0) == 0 ? 1 : 0;
    if (spoken) {
      EXPECT_GE(percents, 2u);
    } else {
      EXPECT_EQ(percents, 0u);
    }
  }
}

TEST_F(cWebFileTest, PerformExForwardsProgressAndAbortsOnTheCallersWord)
{
  cFakeHttpServer server;
  server.serve("/data", std::string(300000, 'd'));
  struct sSeen {
    int calls = 0;
    int64_t total = 0;
    int64_t now = 0;
    bool abort = false;
  };
  auto progress = [](void* user, int64_t total, int64_t now) {
    auto* seen = static_cast<sSeen*>(user);
    ++seen->calls;
    seen->total = total;
    seen->now = now;
    return seen->abort && now > 0 ? 1 : 0;
  };
  for (const bool abort : {false, true}) {
    SCOPED_TRACE(abort);
    CURL* handle = curlEasyInitEx(server.url("/data").c_str(), 30, nullptr, false, nullptr, nullptr);
    ASSERT_NE(handle, nullptr);
    sWebMemory memory;
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, webMemoryWriteCallback);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &memory);
    sSeen seen;
    seen.abort = abort;
    const CURLcode code = abort ? perform_ex("test", handle, progress, &seen)
                                : perform_ex_with_sound("test", handle, "/Internal Card/bin/none.mp3", progress, &seen);
    curl_easy_cleanup(handle);
    EXPECT_GT(seen.calls, 0);
    if (abort) {
      EXPECT_EQ(code, CURLE_ABORTED_BY_CALLBACK);
    } else {
      EXPECT_EQ(code, CURLE_OK);
      EXPECT_EQ(seen.total, 300000);
      EXPECT_EQ(seen.now, 300000);
      EXPECT_EQ(memory.bytes.size(), 300000u);
    }
  }
}

TEST_F(cWebFileTest, SizeRequestsTellLengthNoLengthErrorAndFailure)
{
  struct sCase {
    std::string answer;
    int result;
    int64_t size;
    int result32;
    uint32_t size32;
  };
  const sCase cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 123456\r\n\r\n", 1, 123456, 1, 123456},
      {"HTTP/1.1 206 Partial Content\r\nContent-Length: 10\r\n\r\n", 1, 10, 1, 10},
      // No length: the 64-bit form keeps -1, the 32-bit form stores 0 ("no size").
      {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", 1, -1, 1, 0},
      // Beyond 32 bits the 32-bit form fails instead of storing a wrong size.
      {"HTTP/1.1 200 OK\r\nContent-Length: 5000000000\r\n\r\n", 1, 5000000000, -1, 77},
      {"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\n", 0, 77, 0, 77},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.answer);
    int64_t size = 77;
    {
      cOneAnswerServer server(c.answer);
      EXPECT_EQ(getHttpFileSize(server.url(), size), c.result);
    }
    EXPECT_EQ(size, c.size);
    uint32_t size32 = 77;
    {
      cOneAnswerServer server(c.answer);
      EXPECT_EQ(getHttpFileSize32(server.url(), size32), c.result32);
    }
    EXPECT_EQ(size32, c.size32);
  }
  int64_t size = 77;
  EXPECT_EQ(getHttpFileSize("http://127.0.0.1:" + std::to_string(refusingPort()) + "/x", size), -1);
  EXPECT_EQ(size, 77);

  // Over HTTPS through the fake server, which sends the length.
  cFakeHttpServer secure(m_ca.certFile(), m_ca.keyFile());
  secure.serve("/package.cab", std::string(4321, 'p'));
  uint32_t size32 = 0;
  EXPECT_EQ(getHttpFileSize32(secure.url("/package.cab"), size32), 1);
  EXPECT_EQ(size32, 4321u);
  EXPECT_EQ(secure.count("HEAD", "/package.cab"), 1u);
  EXPECT_EQ(secure.count("GET", "/package.cab"), 0u);
}

TEST_F(cWebFileTest, ContentTypeAsksAgainWithGetOnlyForATextErrorPage)
{
  cFakeHttpServer server;
  server.handle("/page", answering(404, "<html>gone</html>", "text/html; charset=utf-8"));
  server.handle("/api", answering(404, "{\"error\":1}", "application/json"));
  server.serve("/stream.mp3", std::string(2000, 's'), "audio/mpeg");
  struct sCase {
    std::string path;
    std::string type;
    long status;
    std::string body;
    std::vector<std::string> methods;
  };
  const sCase cases[] = {
      {"/page", "text/html; charset=utf-8", 404, "<html>gone</html>", {"HEAD", "GET"}},
      {"/api", "application/json", 404, "", {"HEAD"}},
      {"/stream.mp3", "audio/mpeg", 200, "", {"HEAD"}},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.path);
    const size_t before = server.requestCount();
    std::string type;
    long status = 0;
    int64_t length = 0;
    std::string body;
    EXPECT_EQ(GetContentTypeNoAgent(type, server.url(c.path), status, length, body), c.type);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(body, c.body);
    std::vector<std::string> methods;
    const auto seen = server.requests();
    for (size_t i = before; i < seen.size(); ++i) methods.push_back(seen[i].method);
    EXPECT_EQ(methods, c.methods);
  }
  std::string type = "old";
  long status = 0;
  int64_t length = 0;
  std::string body;
  EXPECT_EQ(GetContentType(type, "http://127.0.0.1:" + std::to_string(refusingPort()) + "/", "Agent", status, length,
                           body),
            "");
}

}  // namespace
