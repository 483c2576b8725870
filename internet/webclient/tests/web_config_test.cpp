#include "internet/webclient/esp_stats.h"
#include "internet/webclient/tests/webclient_fixture.h"
#include "internet/webclient/web_trace_mask.h"

#include <cstring>

namespace webclient_test {
namespace {

using cWebConfigTest = cWebClientTest;

TEST_F(cWebConfigTest, CookiePathFormsAndFolder)
{
  struct sCase {
    const char* given;
    const char* stored;
  };
  const sCase cases[] = {
      {"/Internal Card/RUNTIME/WebClient2.cookie", "\\Internal Card\\RUNTIME\\WebClient2.cookie"},
      {"Internal Card/RUNTIME/a.cookie", "\\Internal Card\\RUNTIME\\a.cookie"},
      {"\\Storage\\b.cookie", "\\Storage\\b.cookie"},
      {"C:/cookies/c.cookie", "C:\\cookies\\c.cookie"},
      {"", ""},
  };
  for (const sCase& item : cases) {
    WebClientSetConfig(item.given, "/Internal Card/RUNTIME/LOGS", "unused", 302, 1, 4901);
    EXPECT_EQ(webCookieFile(), item.stored) << item.given;
  }
  EXPECT_EQ(webLogFolder(), "/Internal Card/RUNTIME/LOGS/");
  const WebVersion version = webVersion();
  EXPECT_EQ(version.hardwareFamily, 302u);
  EXPECT_EQ(version.minor, 1u);
  EXPECT_EQ(version.build, 4901u);

  WebClientSetConfig("/Internal Card/RUNTIME/WebClient2.cookie", "x", nullptr, 0, 0, 0);
  EXPECT_EQ(webCookieHostFile(), m_root.root() + "/Internal Card/RUNTIME/WebClient2.cookie");
  // A drive path names nothing on this device's file system: no cookie file rather than a
  // file somewhere unexpected.
  WebClientSetConfig("C:/x.cookie", "x", nullptr, 0, 0, 0);
  EXPECT_EQ(webCookieHostFile(), "");
}

TEST_F(cWebConfigTest, ProxyIsSetAndClearedByEmptyText)
{
  WebClientSetProxy("127.0.0.1:3128");
  EXPECT_EQ(webProxy(), "127.0.0.1:3128");
  WebClientSetProxy("");
  EXPECT_EQ(webProxy(), "");
  WebClientSetProxy("proxy:8080");
  WebClientSetProxy(nullptr);
  EXPECT_EQ(webProxy(), "");
}

TEST_F(cWebConfigTest, ServiceAddressesComeFromTheRegistryElseTheDefaults)
{
  EXPECT_EQ(serviceAddress(eServiceCatalog), "https://sivracatalog.ru");
  EXPECT_EQ(serviceAddress(eServiceLinkProxy), "http://sivracatalog.ru:81");
  EXPECT_EQ(serviceAddress(eServiceSntp), "pool.ntp.org");
  EXPECT_EQ(serviceAddress(eServiceTimeReference), "https://www.google.com");
  EXPECT_EQ(catalogHost(), "sivracatalog.ru");
  EXPECT_EQ(serviceHost(eServiceLinkProxy), "sivracatalog.ru");

  setServiceBase(eServiceCatalog, "https://cat.localhost:4443/api");
  setServiceBase(eServiceSntp, "127.0.0.1");
  EXPECT_EQ(serviceAddress(eServiceCatalog), "https://cat.localhost:4443/api");
  EXPECT_EQ(catalogHost(), "cat.localhost");
  EXPECT_EQ(serviceHost(eServiceSntp), "127.0.0.1");
  setServiceBase(eServiceCatalog, "");
  EXPECT_EQ(catalogHost(), "sivracatalog.ru");
}

TEST_F(cWebConfigTest, HostRuleMatchesTheDomainAndItsSubdomainsOnly)
{
  struct sCase {
    const char* url;
    bool matches;
  };
  const sCase cases[] = {
      {"https://sivracatalog.ru/token", true},
      {"http://sivracatalog.ru:81/x", true},
      {"https://SivraCatalog.RU?q=1", true},
      {"https://api.sivracatalog.ru/", true},
      {"https://a.b.sivracatalog.ru:443/", true},
      {"https://user:pw@api.sivracatalog.ru:8443/", true},
      {"https://sivracatalog.ru@evil.com/", false},
      {"https://xsivracatalog.ru/", false},
      {"https://.sivracatalog.ru/", false},
      {"https://sivracatalog.ru.evil.com/", false},
      {"HTTPS://sivracatalog.ru/", false},
      {"ftp://sivracatalog.ru/", false},
      {"sivracatalog.ru", false},
      {"", false},
  };
  for (const sCase& item : cases) EXPECT_EQ(isSivracatalogHost(item.url), item.matches) << item.url;
  EXPECT_FALSE(isSivracatalogHost(nullptr));

  setServiceBase(eServiceCatalog, "https://cat.localhost:9443");
  EXPECT_TRUE(isSivracatalogHost("https://api.cat.localhost:9443/"));
  EXPECT_FALSE(isSivracatalogHost("https://sivracatalog.ru/"));
}

TEST_F(cWebConfigTest, CipherChoiceRefusesMissingArguments)
{
  CURL* handle = curl_easy_init();
  EXPECT_EQ(set_best_cipherset(nullptr, "https://x/"), CURLE_BAD_FUNCTION_ARGUMENT);
  EXPECT_EQ(set_best_cipherset(handle, nullptr), CURLE_BAD_FUNCTION_ARGUMENT);
  EXPECT_EQ(set_best_cipherset(handle, "https://sivracatalog.ru/"), CURLE_OK);
  curl_easy_cleanup(handle);
}

TEST_F(cWebConfigTest, TraceMasksSecrets)
{
  struct sCase {
    const char* line;
    const char* shown;
  };
  const sCase cases[] = {
      {"Cookie: sid=abcdef; lang=ru", "Cookie: sid=(6 bytes); lang=(2 bytes)"},
      {"set-cookie: sid=secret123; Path=/; HttpOnly\r\n", "set-cookie: sid=(9 bytes)"},
      {"Authorization: Bearer xyz", "Authorization: (10 bytes)"},
      {"Proxy-Authorization: Basic dXNlcjpwdw==", "Proxy-Authorization: (18 bytes)"},
      {"Content-Type: text/html", "Content-Type: text/html"},
      {"GET / HTTP/1.1", "GET / HTTP/1.1"},
  };
  for (const sCase& item : cases) EXPECT_EQ(webMaskHeaderLine(item.line), item.shown) << item.line;
  EXPECT_EQ(webMaskInfoText("Added cookie sid=\"topsecret\" for domain localhost, path /, expire 0"),
            "Added cookie sid=(9 bytes) for domain localhost, path /, expire 0");
  EXPECT_EQ(webMaskInfoText("Proxy auth using Basic with user 'alice'"), "Proxy auth using Basic with user '(5 bytes)'");
  EXPECT_EQ(webMaskInfoText("Server auth using Digest with user 'bob"), "Server auth using Digest with user '(3 bytes)");
  EXPECT_EQ(webMaskUrlLogins("url=https://user:pw@host:1/p?u=a@b http://h/x@y ftp://@z"),
            "url=https://<login (7 bytes)>@host:1/p?u=a@b http://h/x@y ftp://<login (0 bytes)>@z");
  EXPECT_EQ(webMaskSecret("GET /link/TOKEN42/page TOKEN42", "TOKEN42"),
            "GET /link/<secret (7 bytes)>/page <secret (7 bytes)>");
}

TEST_F(cWebConfigTest, LogLinesGrowAndCut)
{
  const std::string longText(1000, 'x');
  webLogPrintf(cWebLog::callback, &m_log, 3, WEB_CP_UTF8, "long %s end", longText.c_str());
  webLogPrintf(nullptr, nullptr, 1, 0, "silenced %d", 1);
  ASSERT_EQ(m_log.lines.size(), 1u);
  EXPECT_EQ(m_log.lines[0].text, "long " + longText + " end");
  EXPECT_EQ(m_log.lines[0].priority, 3);
  EXPECT_EQ(m_log.lines[0].codePage, WEB_CP_UTF8);

  // A login in a URL and the thread's secret never reach a line.
  webLogSetThreadSecret("tok123");
  webLogPrintf(cWebLog::callback, &m_log, 7, 0, "GET https://me:pass@host/link/tok123/x");
  webLogSetThreadSecret(nullptr);
  webLogPrintf(cWebLog::callback, &m_log, 7, 0, "after tok123");
  ASSERT_EQ(m_log.lines.size(), 3u);
  EXPECT_EQ(m_log.lines[1].text, "GET https://<login (7 bytes)>@host/link/<secret (6 bytes)>/x");
  EXPECT_EQ(m_log.lines[2].text, "after tok123");

  EXPECT_EQ(webLogCut("short", 10, WEB_CP_UTF8), "short");
  EXPECT_EQ(webLogCut("abcdefghij", 4, WEB_CP_UTF8), "abcd (for reference. Output truncated, original length 10)");
}

TEST_F(cWebConfigTest, EspStatisticsAreListedInTheDriversOrder)
{
  EspDriverStats stats;
  memset(&stats, 0, sizeof(stats));
  stats.words[0] = sizeof(stats);
  for (uint32_t word = 1; word < ESP_STATS_WORDS; ++word) stats.words[word] = word * 10;
  stats.words[12 / 4] = 0;  // drv_crc_rx_fail: zero is a detail although it counts failures
  const auto lines = formatEspDriverStats(stats);
  ASSERT_EQ(lines.size(), ESP_STATS_WORDS - 1);
  EXPECT_EQ(lines[0].second, "drv_stats_version=10");
  EXPECT_EQ(lines[1].second, "drv_stats_flags=20");
  EXPECT_EQ(lines[2].second, "drv_log_level_drv_cur=660");
  EXPECT_EQ(lines[5].second, "drv_log_filter_level=690");
  EXPECT_EQ(lines[6].second, "drv_crc_rx_fail=0");
  EXPECT_EQ(lines[6].first, 5);
  EXPECT_EQ(lines[7].second, "drv_rx_oversize=40");
  EXPECT_EQ(lines[7].first, 1);
  EXPECT_EQ(lines[23].second, "drv_log_dropped=200");
  EXPECT_EQ(lines[23].first, 3);
  EXPECT_EQ(lines[68].second, "drv_log_buf_used_max=650");
  EXPECT_EQ(lines[69].second, "drv_log_subscribe_sent=700");
  EXPECT_EQ(lines.back().second, "drv_last_err_log_wait=820");
  EXPECT_EQ(lines.back().first, 3);
  for (const auto& [priority, line] : lines) {
    if (line.rfind("drv_data_rx_bytes", 0) == 0) {
      EXPECT_EQ(priority, 5);
    }
  }
}

TEST_F(cWebConfigTest, EspStatisticsWithoutTheDriverLogOnlyTheFailure)
{
  logEspDriverStats(cWebLog::callback, &m_log, 2);
  ASSERT_EQ(m_log.lines.size(), 1u);
  EXPECT_EQ(m_log.lines[0].priority, 1);
  EXPECT_EQ(m_log.lines[0].text.rfind("ESP_IOCTL_GET_STATS open failed: ", 0), 0u) << m_log.lines[0].text;
}

}  // namespace
}  // namespace webclient_test
