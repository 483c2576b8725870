// The proxy import: which host "proxy.ini" offers, and what confirming or declining keeps.
#include "app/main/proxy_import.h"
#include "app/main/tests/cycle_fixture.h"
#include "internet/webclient/web_config.h"
#include "testsupport/cTranscriptReader.h"

#include <algorithm>
#include <future>

using namespace cycle_test;

namespace {

class CycleProxy : public cCycleTest {
protected:
  // Runs the import on a thread and answers its question with `word` once it was asked.
  void importAnswering(uint16_t word)
  {
    auto done = std::async(std::launch::async, [] { import_proxy_ini(); });
    ASSERT_TRUE(m_reader.waitForLine("MSGID_CONFIRM_PLEASE "));
    m_keys.press(word);
    m_keys.release();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  }

  // One reader for the whole test, so a second question is not mistaken for the first.
  cTranscriptReader m_reader{m_transcript};
};

}  // namespace

TEST_F(CycleProxy, HostComesFromTheProxySectionElseTheDefault)
{
  const struct {
    const char* name;
    const char* content;  // null: no file
    std::string host;
  } cases[] = {
      {"no file", nullptr, kDefaultProxyEndpoint},
      {"no section", "[Other]\nhost=10.0.0.1:8080\n", kDefaultProxyEndpoint},
      {"no host", "[Proxy]\nport=8080\n", kDefaultProxyEndpoint},
      {"empty host", "[Proxy]\nhost=\n", kDefaultProxyEndpoint},
      {"host", "[Proxy]\nhost=10.0.0.1:8080\n", "10.0.0.1:8080"},
  };
  for (const auto& c : cases) {
    m_root.remove("/External Card/proxy.ini");
    if (c.content) m_root.writeFile("/External Card/proxy.ini", c.content);
    EXPECT_EQ(read_proxy_ini(), c.host) << c.name;
  }
}

TEST_F(CycleProxy, DeclinedKeepsNoProxyConfirmedKeepsIt)
{
  m_root.writeFile("/External Card/proxy.ini", "[Proxy]\nhost=10.0.0.1:8080\n");
  WebClientSetProxy(nullptr);
  importAnswering(KBD_BIT_STOP);
  EXPECT_EQ(web_proxy(), "");
  EXPECT_EQ(webProxy(), "");
  Ids heard = spoken();
  ASSERT_GE(heard.size(), 3u);
  // The offer is the fixed text and the host (both hidden in the transcript), then the
  // question; a declined offer ends in
  // the cancellation, however often the confirmation's own answer already said it.
  EXPECT_EQ(Ids(heard.begin(), heard.begin() + 3), (Ids{"***", "***", "CONFIRM_PLEASE"}));
  EXPECT_EQ(heard.back(), "CANCELLED_1");
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "DONE"), 0);

  importAnswering(KBD_BIT_PLAY);
  EXPECT_EQ(web_proxy(), "10.0.0.1:8080");
  // The web client's handles take it from here on.
  EXPECT_EQ(webProxy(), "10.0.0.1:8080");
  EXPECT_EQ(spoken(), (Ids{"***", "***", "CONFIRM_PLEASE", "DONE"}));
}

TEST_F(CycleProxy, OfferSpeaksOnlyHostAndPortWhileTheWebClientKeepsTheLogin)
{
  const struct {
    std::string host;
    std::string spoken;
  } cases[] = {
      {"10.0.0.1:8080", "10.0.0.1:8080"},
      {"user:pass@10.1.2.3:3128", "10.1.2.3:3128"},
      {"user@proxy.example:3128", "proxy.example:3128"},
      {"u:p@ss@proxy.example:3128", "proxy.example:3128"},
      {"http://user:pass@proxy.example:3128/", "proxy.example:3128"},
      {"proxy.example:3128/a@b", "proxy.example:3128"},
      {"@proxy.example", "proxy.example"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(proxy_spoken_endpoint(c.host), c.spoken) << c.host;

  m_root.writeFile("/External Card/proxy.ini", "[Proxy]\nhost=agent:s3cr3tPw@10.1.2.3:3128\n");
  importAnswering(KBD_BIT_PLAY);
  EXPECT_EQ(web_proxy(), "agent:s3cr3tPw@10.1.2.3:3128");
  EXPECT_TRUE(m_log.contains("import_proxy_ini: proxy set (28 characters)"));
  for (const auto& line : m_log.lines()) {
    EXPECT_EQ(line.text.find("s3cr3tPw"), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find("agent:"), std::string::npos) << line.text;
  }
}
