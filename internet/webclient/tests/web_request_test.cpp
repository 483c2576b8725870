#include "internet/webclient/tests/webclient_fixture.h"
#include "testsupport/cFakeHttpServer.h"

#include <filesystem>
#include <fstream>

namespace webclient_test {
namespace {

using Answer = cFakeHttpServer::Answer;
using Request = cFakeHttpServer::Request;

class cWebRequestTest : public cWebClientTest {
protected:
  // One request of `type` for `path` of the server on a fresh context.
  bool fetch(const std::string& path, WebPageResponse& response, WebPageRequest request = {})
  {
    SivracatalogApiContext made = context(m_server.url(path));
    request.PageUrl = m_server.url(path);
    return GetWebPageEx(made, request, false, response, 30);
  }

  cFakeHttpServer m_server;
};

TEST_F(cWebRequestTest, SuccessIsStatus200Or206Only)
{
  m_server.serve("/ok", "0123456789", "text/plain");
  for (int status : {204, 304, 404, 500}) {
    m_server.handle("/status" + std::to_string(status), [status](const Request&) {
      Answer answer;
      answer.status = status;
      if (status >= 400) answer.body = "error page";
      return answer;
    });
  }
  WebPageResponse response;
  EXPECT_TRUE(fetch("/ok", response));
  EXPECT_EQ(response.httpStatus, 200);
  EXPECT_EQ(response.body, "0123456789");
  EXPECT_EQ(response.bodyBase64, "MDEyMzQ1Njc4OQ");
  EXPECT_EQ(response.contentLength, 10);
  EXPECT_EQ(response.contentType, "text/plain");
  EXPECT_TRUE(response.errorText.empty()) << response.errorText;

  WebPageRequest ranged;
  ranged.headers = {"Range: bytes=2-5"};
  EXPECT_TRUE(fetch("/ok", response, ranged));
  EXPECT_EQ(response.httpStatus, 206);
  EXPECT_EQ(response.body, "2345");

  for (int status : {204, 304, 404, 500}) {
    EXPECT_FALSE(fetch("/status" + std::to_string(status), response)) << status;
    EXPECT_EQ(response.curlResult, 0) << status;
    EXPECT_EQ(response.httpStatus, status);
    // A failed status still brings its page for the caller to show.
    if (status >= 400) {
      EXPECT_EQ(response.body, "error page");
    }
  }
}

TEST_F(cWebRequestTest, ContextGetWebPageFetchesItsPageUrl)
{
  m_server.serve("/page", "<html/>", "text/html");
  SivracatalogApiContext made = context(m_server.url("/page"));
  int result = -1;
  long status = 0;
  std::string type;
  std::string body;
  EXPECT_TRUE(made.GetWebPage(result, status, type, body, 30));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(type, "text/html");
  EXPECT_EQ(body, "<html/>");
  EXPECT_TRUE(m_log.has("GetWebPage: enter\n")) << m_log.all();
  EXPECT_TRUE(m_log.has("GetWebPageEx: GET " + m_server.url("/page") + "\n")) << m_log.all();
  EXPECT_TRUE(m_log.has("GetWebPage: exit\n")) << m_log.all();

  // A copy gets no share of the handle: each releases only its own.
  SivracatalogApiContext copy = made;
  EXPECT_EQ(copy.curl_handle, nullptr);
  EXPECT_EQ(copy.pageUrl, made.pageUrl);
  EXPECT_NE(made.curl_handle, nullptr);
}

TEST_F(cWebRequestTest, LaterHeaderOfOneNameWinsAndValuesAreTrimmed)
{
  m_server.handle("/dup", [](const Request&) {
    Answer answer;
    answer.headers = {{"X-Dup", "first"}, {"X-Dup", "  second\t"}, {"X-Other", "v:with:colons"}};
    answer.body = "b";
    return answer;
  });
  m_server.redirect("/moved", "/dup");
  WebPageResponse response;
  ASSERT_TRUE(fetch("/moved", response));
  EXPECT_EQ(response.headers["X-Dup"], "second");
  EXPECT_EQ(response.headers["X-Other"], "v:with:colons");
  // The redirect's own headers are gathered as well.
  EXPECT_EQ(response.headers.count("Location"), 1u);
  EXPECT_EQ(response.body, "b");
}

int refuseData(void* user, const char*, size_t)
{
  ++*static_cast<int*>(user);
  return 0;
}

TEST_F(cWebRequestTest, ConsumerRefusingDataCancelsTheRequest)
{
  m_server.serve("/data", std::string(100000, 'd'));
  SivracatalogApiContext made = context(m_server.url("/data"));
  int calls = 0;
  made.dataCallback = refuseData;
  made.callbackUser = &calls;
  WebPageRequest request;
  request.PageUrl = m_server.url("/data");
  WebPageResponse response;
  EXPECT_FALSE(GetWebPageEx(made, request, false, response, 30));
  EXPECT_EQ(response.curlResult, CURLE_ABORTED_BY_CALLBACK);
  EXPECT_EQ(made.cancelled, 1);
  EXPECT_EQ(calls, 1);
  // The bytes that came before the refusal are kept.
  EXPECT_FALSE(response.body.empty());

  // A fresh keep-alive handle clears the flag.
  made.releaseHandle();
  ASSERT_TRUE(GetWebPageExCurlInit(made));
  EXPECT_EQ(made.cancelled, 0);
}

int abortProgress(void*, int64_t, int64_t, int64_t, int64_t)
{
  return 1;
}

TEST_F(cWebRequestTest, ProgressAbortAndHeadersOnlyRequests)
{
  m_server.serve("/data", std::string(50000, 'p'), "audio/mpeg");
  SivracatalogApiContext made = context(m_server.url("/data"));
  made.progressCallback = abortProgress;
  WebPageRequest request;
  request.PageUrl = m_server.url("/data");
  WebPageResponse response;
  EXPECT_FALSE(GetWebPageEx(made, request, false, response, 30));
  EXPECT_EQ(response.curlResult, CURLE_ABORTED_BY_CALLBACK);
  EXPECT_EQ(made.cancelled, 1);

  // Headers only: cut off at the first body byte, and still a success.
  made.progressCallback = nullptr;
  made.cancelled = 0;
  request.type = WebPageRequest::eHeadersOnly;
  EXPECT_TRUE(GetWebPageEx(made, request, false, response, 30));
  EXPECT_EQ(response.curlResult, 0);
  EXPECT_EQ(response.contentType, "audio/mpeg");
  EXPECT_EQ(made.cancelled, 0);
}

TEST_F(cWebRequestTest, LengthMismatchSucceedsWithTheErrorText)
{
  m_server.serve("/file", "0123456789", "text/plain");
  WebPageRequest head;
  head.type = WebPageRequest::eHead;
  WebPageResponse response;
  EXPECT_TRUE(fetch("/file", response, head));
  EXPECT_EQ(response.contentLength, 10);
  EXPECT_EQ(response.errorText, "Error: content_length 10 does not match actual received bytes 0");
  EXPECT_EQ(m_server.count("HEAD", "/file"), 1u);
}

TEST_F(cWebRequestTest, UnknownLengthIsMinusOne)
{
  m_server.serveWithoutLength("/chunked", "abcdef", cFakeHttpServer::eLengthChunked);
  m_server.serveWithoutLength("/closed", "ghijkl", cFakeHttpServer::eLengthClose);
  WebPageResponse response;
  for (const char* path : {"/chunked", "/closed"}) {
    EXPECT_TRUE(fetch(path, response)) << path;
    EXPECT_EQ(response.contentLength, -1) << path;
    EXPECT_EQ(response.body.size(), 6u) << path;
    EXPECT_TRUE(response.errorText.empty()) << response.errorText;
  }
}

TEST_F(cWebRequestTest, PostFieldsAreEscapedAndAnEmptyRequestClearsThemOnAReusedHandle)
{
  m_server.handle("/form", [](const Request& seen) {
    Answer answer;
    answer.body = seen.method + " " + seen.body;
    return answer;
  });
  SivracatalogApiContext made = context();
  ASSERT_TRUE(GetWebPageExCurlInit(made));
  WebPageRequest request;
  request.PageUrl = m_server.url("/form");
  request.body = "raw=1";
  request.params = {{"b", "x y&z"}, {"a", "\xd0\xb0"}};
  WebPageResponse response;
  ASSERT_TRUE(GetWebPageEx(made, request, false, response, 30));
  EXPECT_EQ(response.body, "POST raw=1&a=%D0%B0&b=x%20y%26z");

  WebPageRequest empty;
  empty.PageUrl = m_server.url("/form");
  ASSERT_TRUE(GetWebPageEx(made, empty, false, response, 30));
  EXPECT_EQ(response.body, "GET ");

  // After a HEAD the handle asks for bodies again.
  empty.type = WebPageRequest::eHead;
  ASSERT_TRUE(GetWebPageEx(made, empty, false, response, 30));
  empty.type = WebPageRequest::eNormal;
  ASSERT_TRUE(GetWebPageEx(made, empty, false, response, 30));
  EXPECT_EQ(response.body, "GET ");
  const auto seen = m_server.requests();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[2].method, "HEAD");
}

TEST_F(cWebRequestTest, HeaderLinesReplaceTheHandlesList)
{
  m_server.handle("/h", [](const Request&) { return Answer{}; });
  SivracatalogApiContext made = context();
  WebPageRequest request;
  request.PageUrl = m_server.url("/h");
  request.headers = {"X-Client: one"};
  WebPageResponse response;
  ASSERT_TRUE(GetWebPageEx(made, request, false, response, 30));
  request.headers.clear();
  ASSERT_TRUE(GetWebPageEx(made, request, false, response, 30));
  const auto seen = m_server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].header("X-Client"), "one");
  EXPECT_EQ(seen[1].header("X-Client"), "");
}

TEST_F(cWebRequestTest, BodiesBeyondTheBoundFailWithTheWriteError)
{
  m_server.serveEndless("/endless", [](size_t) { return std::string(64 * 1024, 'e'); });
  WebPageResponse response;
  EXPECT_FALSE(fetch("/endless", response));
  EXPECT_EQ(response.curlResult, CURLE_WRITE_ERROR);
  EXPECT_LE(response.body.size(), WEB_BODY_LIMIT);
  EXPECT_GE(response.body.size(), WEB_BODY_LIMIT - 64 * 1024);
}

TEST_F(cWebRequestTest, RefusedConnectionKeepsTheErrorText)
{
  const std::string url = "http://127.0.0.1:" + std::to_string(webhelpers_test::refusingPort()) + "/";
  SivracatalogApiContext made = context(url);
  WebPageRequest request;
  request.PageUrl = url;
  WebPageResponse response;
  EXPECT_FALSE(GetWebPageEx(made, request, false, response, 30));
  EXPECT_EQ(response.curlResult, CURLE_COULDNT_CONNECT);
  EXPECT_FALSE(response.errorText.empty());
  EXPECT_EQ(made.cancelled, 0);
  EXPECT_TRUE(m_log.has("curl: result Couldn't connect to server (7)")) << m_log.all();
}

TEST_F(cWebRequestTest, CookiesPersistAcrossHandlesAndRuns)
{
  WebClientSetConfig("/Internal Card/RUNTIME/WebClient2.cookie", "/Internal Card/RUNTIME/LOGS", nullptr, 301, 1, 4901);
  m_server.handle("/login", [](const Request&) {
    Answer answer;
    answer.headers = {{"Set-Cookie", "sid=s3cr3tvalue; Path=/; Max-Age=3600"}};
    return answer;
  });
  m_server.handle("/page", [](const Request& seen) {
    Answer answer;
    answer.body = seen.header("Cookie");
    return answer;
  });
  WebPageResponse response;
  ASSERT_TRUE(fetch("/login", response));
  const std::string cookieFile = m_root.hostPath("/Internal Card/RUNTIME/WebClient2.cookie");
  ASSERT_TRUE(std::filesystem::exists(cookieFile));
  EXPECT_NE(m_root.readFile("/Internal Card/RUNTIME/WebClient2.cookie").find("s3cr3tvalue"), std::string::npos);

  // Another handle reads the file before its transfer.
  ASSERT_TRUE(fetch("/page", response));
  EXPECT_EQ(response.body, "sid=s3cr3tvalue");

  // A later run finds only the file: the configuration is set anew and no handle survives.
  WebClientSetConfig("", "", nullptr, 0, 0, 0);
  WebClientSetConfig("/Internal Card/RUNTIME/WebClient2.cookie", "/Internal Card/RUNTIME/LOGS", nullptr, 301, 1, 4901);
  SivracatalogApiContext later;
  later.pageUrl = m_server.url("/page");
  ASSERT_TRUE(GetWebPageExCurlInit(later));
  WebPageRequest request;
  request.PageUrl = m_server.url("/page");
  ASSERT_TRUE(GetWebPageEx(later, request, false, response, 30));
  EXPECT_EQ(response.body, "sid=s3cr3tvalue");

  // A store in memory neither reads nor writes the device's cookies.
  SivracatalogApiContext isolated;
  ASSERT_TRUE(GetWebPageExCurlInit(isolated, eWebCookiesMemory));
  ASSERT_TRUE(GetWebPageEx(isolated, request, false, response, 30));
  EXPECT_EQ(response.body, "");

  // No cookie value reached the log.
  EXPECT_FALSE(m_log.has("s3cr3tvalue")) << m_log.all();
  EXPECT_TRUE(m_log.has("Cookie received: sid=(11 bytes)")) << m_log.all();
  EXPECT_TRUE(m_log.has("Cookie sent sid=(11 bytes)")) << m_log.all();
}

TEST_F(cWebRequestTest, ProxyAppliesToLaterHandlesUntilClearedByEmptyText)
{
  cFakeHttpServer proxy;
  proxy.handle("http://example.invalid/page", [](const Request&) {
    Answer answer;
    answer.body = "via proxy";
    return answer;
  });
  m_server.serve("/page", "direct", "text/plain");
  WebClientSetProxy(("127.0.0.1:" + std::to_string(proxy.port())).c_str());
  SivracatalogApiContext viaProxy = context("http://example.invalid/page");
  WebPageRequest request;
  request.PageUrl = "http://example.invalid/page";
  WebPageResponse response;
  ASSERT_TRUE(GetWebPageEx(viaProxy, request, false, response, 30));
  EXPECT_EQ(response.body, "via proxy");

  WebClientSetProxy("");
  ASSERT_TRUE(fetch("/page", response));
  EXPECT_EQ(response.body, "direct");
  EXPECT_EQ(proxy.requestCount(), 1u);
}

TEST_F(cWebRequestTest, TracesShowNoSecrets)
{
  WebClientSetConfig("/Internal Card/RUNTIME/WebClient2.cookie", "/Internal Card/RUNTIME/LOGS", nullptr, 301, 1, 4901);
  m_root.writeFile("/Internal Card/RUNTIME/WebClient2.cookie",
                   "127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\tcookievalue77\n");
  m_server.handle("/link/TOKENXYZ123/page", [](const Request&) {
    Answer answer;
    answer.headers = {{"Set-Cookie", "fresh=newvalue88; Path=/"}};
    answer.body = "ok";
    return answer;
  });
  SivracatalogApiContext made = context();
  made.token = "TOKENXYZ123";
  made.verbose = 1;
  WebPageRequest request;
  request.PageUrl = m_server.url("/link/TOKENXYZ123/page");
  request.headers = {"Authorization: Bearer authsecret99"};
  WebPageResponse response;
  ASSERT_TRUE(GetWebPageEx(made, request, false, response, 30));
  const auto seen = m_server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("Cookie"), "sid=cookievalue77");
  EXPECT_EQ(seen[0].header("Authorization"), "Bearer authsecret99");

  // The same transfer traced by the perform wrapper itself.
  curl_easy_setopt(made.curl_handle, CURLOPT_URL, request.PageUrl.c_str());
  curl_easy_setopt(made.curl_handle, CURLOPT_HTTPHEADER, nullptr);
  webLogSetThreadSecret(made.token.c_str());
  EXPECT_EQ(SivracatalogEasyPerform("trace", made.curl_handle, true, cWebLog::callback, &m_log), CURLE_OK);
  webLogSetThreadSecret(nullptr);

  const std::string log = m_log.all();
  for (const char* secret : {"cookievalue77", "newvalue88", "authsecret99", "TOKENXYZ123"}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << "\n" << log;
  }
  EXPECT_NE(log.find(">Header: Authorization: (19 bytes)"), std::string::npos) << log;
  EXPECT_NE(log.find("Header received: Set-Cookie: fresh=(10 bytes)"), std::string::npos) << log;
  EXPECT_NE(log.find("Header out: Cookie: "), std::string::npos) << log;
  EXPECT_NE(log.find("Header in: Set-Cookie: fresh=(10 bytes)"), std::string::npos) << log;
  EXPECT_NE(log.find("/link/<secret (11 bytes)>/page"), std::string::npos) << log;
}

}  // namespace
}  // namespace webclient_test
