/*
 * Runs real HTTPS transfers against a local server and checks which TLS version and cipher the
 * factory's handles negotiate, as seen by the server and as reported on the handle. The fixture
 * points the catalogue and the maker's service at loopback names and the CA variable at a
 * certificate made for the test, then undoes it all, since these settings outlive a test. Further
 * tests cover a server signed by another CA and libcurl's trace, which depends on the callback
 * being set before a handle is made.
 */
#include "internet/webclient/tests/webclient_fixture.h"
#include "platform/curlext/curlext.h"
#include "sound/bassio/curl_safe.h"
#include "testsupport/cFakeHttpCa.h"
#include "testsupport/cFakeHttpServer.h"

#include <cstdlib>

namespace webclient_test {
namespace {

// libcurl takes every "*.localhost" name for the loopback address, so the catalogue's domain,
// its subdomains and look-alikes can all be served by one local server.
const std::vector<std::string> kHosts = {"sivracatalog.localhost", "api.sivracatalog.localhost",
                                         "xsivracatalog.localhost", "maker.localhost"};

class cWebTlsTest : public cWebClientTest {
protected:
  // The base class and the members are complete before this body runs, so the CA file and the
  // server already exist here.
  cWebTlsTest()
  {
    setenv(HTTP_CA_FILE_ENV, m_ca.caFile().c_str(), 1);
    setServiceBase(eServiceCatalog, "https://sivracatalog.localhost");
    setServiceBase(eServiceMakerSecond, "https://maker.localhost");
    m_server.serve("/", "hello", "text/plain");
  }
  ~cWebTlsTest() override
  {
    // Also done here because a failed ASSERT leaves the trace test before its own reset.
    curl_sdlog_set_callback(nullptr);
    setServiceBase(eServiceCatalog, "");
    setServiceBase(eServiceMakerSecond, "");
    unsetenv(HTTP_CA_FILE_ENV);
  }

  // The handshake of one GET of `url` through the factory, as the server saw it.
  cFakeHttpServer::Request handshake(const std::string& url)
  {
    // The server counts over the whole test, so each call compares against the count it started
    // from: the third case expects the total to go from 2 to 3.
    const size_t before = m_server.requestCount();
    // The URL goes to the factory here, which is what makes it pick the TLS range for this host.
    SivracatalogApiContext made = context(url);
    WebPageRequest request;
    request.PageUrl = url;
    WebPageResponse response;
    EXPECT_TRUE(GetWebPageEx(made, request, false, response, 30)) << url << " " << response.errorText;
    const auto seen = m_server.requests();
    if (seen.size() != before + 1) {
      ADD_FAILURE() << url << " reached the server " << seen.size() - before << " times";
      return {};
    }
    return seen.back();
  }

  // Declared before m_server, which takes its certificate and key files from it; m_root lives in
  // the base class and so exists earlier still.
  cFakeHttpCa m_ca{m_root.root(), kHosts};
  cFakeHttpServer m_server{m_ca.certFile(), m_ca.keyFile()};
};

TEST_F(cWebTlsTest, CatalogueHostsGetTls12OnlyOthersUpTo13)
{
  ASSERT_TRUE(m_ca.ok());
  ASSERT_TRUE(m_server.running());
  struct sCase {
    std::string url;
    const char* version;
  };
  // The look-alike has 23 characters against the domain's 22, one too few for a dot and a label
  // before it, so it counts as a foreign host. The upper-case scheme fails the case-sensitive
  // scheme check and gets the wide range as well, although its host is a subdomain.
  const sCase cases[] = {
      {m_server.url("sivracatalog.localhost", "/"), "TLSv1.2"},
      {m_server.url("api.sivracatalog.localhost", "/"), "TLSv1.2"},
      {m_server.url("maker.localhost", "/"), "TLSv1.2"},
      {m_server.url("xsivracatalog.localhost", "/"), "TLSv1.3"},
      {"HTTPS://api.sivracatalog.localhost:" + std::to_string(m_server.port()) + "/", "TLSv1.3"},
      {m_server.url("/"), "TLSv1.3"},
  };
  // The same names as the factory's lists, to be changed together with them. The extra colon at
  // the end lets the last name be found like the others: the search is for the cipher plus ":", so
  // a name that is only the beginning of a listed one does not match.
  const std::string tls12 =
      "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES128-GCM-SHA256:"
      "ECDHE-RSA-CHACHA20-POLY1305:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-AES128-SHA:AES128-GCM-SHA256:"
      "AES128-SHA:AES128-SHA256:ECDHE-RSA-AES256-SHA:AES256-SHA:AES256-SHA256:";
  const std::string tls13 = "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:";
  for (const sCase& item : cases) {
    const cFakeHttpServer::Request seen = handshake(item.url);
    EXPECT_EQ(seen.tlsVersion, item.version) << item.url;
    const std::string& offered = seen.tlsVersion == "TLSv1.3" ? tls13 : tls12;
    EXPECT_NE(offered.find(seen.tlsCipher + ":"), std::string::npos) << item.url << " " << seen.tlsCipher;
  }
}

// The server keeps its certificate from m_ca while the client is told to trust a different CA.
// Verification fails during the handshake, before any HTTP request is sent, hence the request
// count of 0.
TEST_F(cWebTlsTest, UntrustedServerIsRefused)
{
  cFakeHttpCa other(m_root.makeDir("/other"));
  setenv(HTTP_CA_FILE_ENV, other.caFile().c_str(), 1);
  SivracatalogApiContext made = context(m_server.url("/"));
  WebPageRequest request;
  request.PageUrl = m_server.url("/");
  WebPageResponse response;
  EXPECT_FALSE(GetWebPageEx(made, request, false, response, 30));
  EXPECT_EQ(response.curlResult, CURLE_PEER_FAILED_VERIFICATION);
  EXPECT_EQ(m_server.requestCount(), 0u);
}

TEST_F(cWebTlsTest, TlsInfoAfterTheTransfer)
{
  for (const auto& [host, version] : {std::pair<std::string, std::string>{"api.sivracatalog.localhost", "TLSv1.2"},
                                      {"127.0.0.1", "TLSv1.3"}}) {
    const std::string url = m_server.url(host, "/");
    CURL* handle = curlEasyInitEx(url.c_str(), 30, nullptr, false, nullptr, nullptr);
    char versionText[32];
    char cipher[64];
    // Nothing is negotiated before the first transfer, so there is nothing to report yet.
    EXPECT_EQ(curl_easy_get_tls_info(handle, versionText, sizeof versionText, cipher, sizeof cipher), -1);
    // The callback must return the full byte count, or libcurl ends the transfer with a write
    // error. The "+" turns the lambda into a plain function pointer, which the variadic
    // curl_easy_setopt needs.
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
    ASSERT_EQ(SivracatalogEasyPerform(url.c_str(), handle, false, nullptr, nullptr), CURLE_OK);
    EXPECT_EQ(curl_easy_get_tls_info(handle, versionText, sizeof versionText, cipher, sizeof cipher), 0);
    EXPECT_EQ(std::string(versionText), version);
    EXPECT_EQ(std::string(cipher), m_server.requests().back().tlsCipher);
    // A short buffer gets the text cut and terminated.
    char small[4];
    // Four bytes hold three characters and the terminator, so "TLSv1.2" and "TLSv1.3" both become
    // "TLS".
    EXPECT_EQ(curl_easy_get_tls_info(handle, small, sizeof small, cipher, sizeof cipher), 0);
    EXPECT_EQ(std::string(small), "TLS");
    curl_easy_cleanup(handle);
  }
  char versionText[8];
  char cipher[8];
  EXPECT_EQ(curl_easy_get_tls_info(nullptr, versionText, sizeof versionText, cipher, sizeof cipher), -1);
}

std::mutex g_sinkLock;
// The trace callback has no user argument, so its lines can only be collected in file-scope
// storage.
std::vector<std::string> g_sinkLines;

void sink(int, const char* text)
{
  std::lock_guard guard(g_sinkLock);
  g_sinkLines.push_back(text);
}

// Two handles that differ only in whether the callback was set when the factory made them.
TEST_F(cWebTlsTest, LibcurlTraceOfFactoryHandlesGoesToTheSink)
{
  m_server.serve("/sekret", "x");
  const std::string url = m_server.url("/sekret");
  CURL* before = curlEasyInitEx(url.c_str(), 30, nullptr, false, nullptr, nullptr);
  curl_sdlog_set_callback(sink);
  EXPECT_EQ(curl_sdlog_get_callback(), sink);
  CURL* after = curlEasyInitEx(url.c_str(), 30, nullptr, false, nullptr, nullptr);
  auto discard = +[](char*, size_t size, size_t count, void*) { return size * count; };
  curl_easy_setopt(before, CURLOPT_WRITEFUNCTION, discard);
  curl_easy_setopt(after, CURLOPT_WRITEFUNCTION, discard);
  // The callback is set by now, yet no line may arrive: setting it does not reach back to handles
  // made earlier.
  ASSERT_EQ(curl_easy_perform(before), CURLE_OK);
  {
    std::lock_guard guard(g_sinkLock);
    EXPECT_TRUE(g_sinkLines.empty());
  }
  // Set on the thread that performs the transfer. "sekret" has 6 characters, which is the count
  // expected in the masked request line.
  curl_sdlog_set_thread_secret("sekret");
  ASSERT_EQ(curl_easy_perform(after), CURLE_OK);
  curl_sdlog_set_thread_secret(nullptr);
  curl_sdlog_set_callback(nullptr);
  curl_easy_cleanup(before);
  curl_easy_cleanup(after);
  std::lock_guard guard(g_sinkLock);
  bool requestLine = false;
  for (const std::string& line : g_sinkLines) {
    // rfind with position 0 can only match at the start of the line, so this is a prefix test.
    if (line.rfind("> GET /<secret (6 bytes)> HTTP/1.1", 0) == 0) requestLine = true;
  }
  EXPECT_TRUE(requestLine);
}

}  // namespace
}  // namespace webclient_test
