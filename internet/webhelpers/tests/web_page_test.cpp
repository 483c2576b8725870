// GetWebPage: the catalogue's version header only over HTTPS to the catalogue's host, header
// lines sent as given, HTTP errors returned silently with their page, connection failures
// and oversized bodies spoken, and Stop breaking a transfer off with the cancel prompt.
#include "internet/webhelpers/tests/webhelpers_fixture.h"
#include "internet/webhelpers/web_helpers.h"

#include "internet/webclient/web_client.h"
#include "testsupport/cFakeHttpServer.h"
#include "testsupport/cLogCapture.h"

#include <gtest/gtest.h>

#include <future>

using namespace webhelpers_test;

namespace {

class cWebPageTest : public cWebHelpersTest {};

TEST_F(cWebPageTest, VersionHeaderGoesOnlyToTheCatalogueOverHttps)
{
  cFakeHttpServer secure(m_ca.certFile(), m_ca.keyFile());
  cFakeHttpServer plain;
  ASSERT_TRUE(secure.running());
  ASSERT_TRUE(plain.running());
  secure.serve("/opds", "feed", "text/xml");
  plain.serve("/opds", "feed", "text/xml");

  struct sCase {
    std::string url;
    std::string version;  // the header's value; empty: none sent
  };
  const sCase cases[] = {
      {secure.url("/opds"), "3020014901"},
      {"https://127.0.0.1:" + std::to_string(secure.port()) + "/opds?q=1", "3020014901"},
      // The catalogue's name over plain HTTP, and another host of the same server.
      {plain.url("/opds"), ""},
      {secure.url("localhost", "/opds"), ""},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.url);
    const size_t before = secure.requestCount() + plain.requestCount();
    std::string body;
    long status = 0;
    EXPECT_EQ(GetWebPageDefault(body, c.url, status, ""), "feed");
    EXPECT_EQ(body, "feed");
    EXPECT_EQ(status, 200);
    ASSERT_EQ(secure.requestCount() + plain.requestCount(), before + 1);
    const cFakeHttpServer& server = c.url.rfind("https", 0) == 0 ? secure : plain;
    const cFakeHttpServer::Request seen = server.requests().back();
    EXPECT_EQ(seen.header("Vocamor-Ver"), c.version);
    EXPECT_EQ(seen.header("User-Agent"), kWebDefaultUserAgent);
  }
  EXPECT_EQ(said(), Ids{});
}

TEST_F(cWebPageTest, TlsLineTellsTheHostsTlsChoice)
{
  cFakeHttpServer secure(m_ca.certFile(), m_ca.keyFile());
  secure.serve("/opds", "feed", "text/xml");
  struct sCase {
    std::string host;
    std::string tls;
  };
  // The catalogue's host is held to TLS 1.2; other hosts may use 1.3.
  const sCase cases[] = {{"127.0.0.1", "TLSv1.2"}, {"localhost", "TLSv1.3"}};
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.host);
    cLogCapture log;
    std::string body;
    long status = 0;
    GetWebPageDefault(body, "https://" + c.host + ":" + std::to_string(secure.port()) + "/opds", status, "");
    EXPECT_EQ(status, 200);
    EXPECT_EQ(secure.requests().back().tlsVersion, c.tls);
    EXPECT_EQ(log.count("WebClient: ssl res=0 No error tls=" + c.tls + " cipher="), 1u);
  }
}

TEST_F(cWebPageTest, TheHelpersLinesNeverShowAUrlsLogin)
{
  cFakeHttpServer server;
  server.handle("/private", [](const cFakeHttpServer::Request&) {
    cFakeHttpServer::Answer answer;
    answer.status = 403;
    return answer;
  });
  cLogCapture log;
  std::string body;
  long status = 0;
  const std::string url = "http://reader:s3cret@localhost:" + std::to_string(server.port()) + "/private";
  GetWebPageDefault(body, url, status, "");
  EXPECT_EQ(status, 403);
  EXPECT_EQ(server.requests().back().header("Authorization"), "Basic cmVhZGVyOnMzY3JldA==");
  EXPECT_GE(log.count("GetWebPage+, http://***@localhost"), 1u);
  for (const cLogCapture::Line& line : log.lines()) {
    if (line.text.rfind("GetWebPage", 0) == 0 || line.text.rfind("HTTP ", 0) == 0) {
      EXPECT_EQ(line.text.find("s3cret"), std::string::npos) << line.text;
    }
  }
}

TEST_F(cWebPageTest, HeaderLinesAndUserAgentAreSentAsGiven)
{
  cFakeHttpServer server;
  server.serve("/music", "ok", "text/plain");
  std::string body;
  long status = 0;
  GetWebPage(body, server.url("/music"), "Agent/1.0", status, "X-Retpath-Y: https://music\nX-Other: 2", 10);
  ASSERT_EQ(server.requestCount(), 1u);
  const cFakeHttpServer::Request seen = server.requests().back();
  EXPECT_EQ(seen.header("X-Retpath-Y"), "https://music");
  EXPECT_EQ(seen.header("X-Other"), "2");
  EXPECT_EQ(seen.header("User-Agent"), "Agent/1.0");
  EXPECT_EQ(seen.header("Vocamor-Ver"), "");
}

TEST_F(cWebPageTest, AnHttpErrorReturnsItsPageWithoutSpeaking)
{
  cFakeHttpServer server;
  server.handle("/gone", [](const cFakeHttpServer::Request&) {
    cFakeHttpServer::Answer answer;
    answer.status = 404;
    answer.body = "<html>no such page</html>";
    answer.contentType = "text/html";
    return answer;
  });
  std::string body;
  long status = 0;
  GetWebPageDefault(body, server.url("/gone"), status, "");
  EXPECT_EQ(status, 404);
  EXPECT_EQ(body, "<html>no such page</html>");
  EXPECT_EQ(said(), Ids{});
}

TEST_F(cWebPageTest, ConnectionFailuresAreSpokenWithTheCurlError)
{
  const std::string port = std::to_string(refusingPort());
  struct sCase {
    std::string url;
    std::string first;
  };
  const sCase cases[] = {
      {"http://localhost:" + port + "/feed", "COULDNOT_CONNECT"},
      // Any URL naming the catalogue's host gets the catalogue's own wording.
      {"http://127.0.0.1:" + port + "/feed", "COULDNOT_CONNECT_SIVRACAT"},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.url);
    std::string body = "old";
    long status = 7;
    EXPECT_EQ(GetWebPageDefault(body, c.url, status, ""), "");
    EXPECT_EQ(body, "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(said(), (Ids{c.first, "CURLE_ERROR_7", "TRY_AGAIN"}));
  }
}

TEST_F(cWebPageTest, ABodyBeyondTheMemoryLimitFailsAsAConnectionFailure)
{
  cFakeHttpServer server;
  server.serve("/huge", std::string(WEB_BODY_LIMIT + 1, 'x'), "text/plain");
  server.serve("/limit", std::string(WEB_BODY_LIMIT, 'y'), "text/plain");
  std::string body;
  long status = 0;
  GetWebPageDefault(body, server.url("localhost", "/huge"), status, "");
  EXPECT_EQ(body, "");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(said(), (Ids{"COULDNOT_CONNECT", "CURLE_ERROR_23", "TRY_AGAIN"}));

  GetWebPageDefault(body, server.url("localhost", "/limit"), status, "");
  EXPECT_EQ(body.size(), WEB_BODY_LIMIT);
  EXPECT_EQ(status, 200);
}

TEST_F(cWebPageTest, StopBreaksTheTransferOffWithTheCancelPrompt)
{
  cFakeHttpServer server;
  server.serveEndless("/slow", [](size_t) { return std::string(1000, 'z'); }, "text/plain");
  server.throttle("/slow", 20000);
  std::string body;
  long status = 0;
  auto done = std::async(std::launch::async, [&] { return GetWebPageDefault(body, server.url("/slow"), status, ""); });
  ASSERT_TRUE(scripted_wait_until([&] { return server.requestCount() == 1; }));
  pressStop();
  ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  done.get();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(said(), Ids{"CANCELLED_1"});
}

}  // namespace
