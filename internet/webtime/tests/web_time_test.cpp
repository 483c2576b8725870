// Network time against the fake SNTP server and the fake HTTPS server: the offset of a server a
// minute ahead, replies that do not count, and the Date method that follows them.
#include "internet/webtime/web_time.h"
#include "internet/catalog/tests/catalog_fixture.h"
#include "platform/clock/clock.h"
#include "platform/clock/slow_build.h"
#include "testsupport/cFakeSntpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>

namespace {

using catalog_test::setServiceAddress;

constexpr int64_t kAheadMs = 60000;
// Replies travel over the loopback in well under this; the Date header has whole seconds.
constexpr double kSntpToleranceMs = 1000;
constexpr double kDateToleranceMs = 2500;

std::string httpDate(int64_t aheadMs)
{
  const std::time_t at =
      std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + std::chrono::milliseconds(aheadMs));
  std::tm parts{};
  gmtime_r(&at, &parts);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
  return text;
}

class WebTime : public catalog_test::cWebServicesTest {
protected:
  void SetUp() override
  {
    cWebServicesTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(m_sntp.running());
    m_sntp.setOffsetMs(kAheadMs);
    ASSERT_TRUE(setServiceAddress(eServiceSntp, m_sntp.address()));
    ASSERT_TRUE(setServiceAddress(eServiceTimeReference, m_secure->url("")));
    // The SNTP wait runs on the program's clock; these tests need not sit through 5 s of it.
    clock_set_time_scale(25);
  }
  void TearDown() override
  {
    clock_set_time_scale(1);
    cWebServicesTest::TearDown();
  }

  // The reference site's root answers HEAD with these headers.
  void answerRoot(cFakeHttpServer::HeaderList headers)
  {
    m_secure->handle("/", [headers](const cFakeHttpServer::Request&) {
      cFakeHttpServer::Answer answer;
      answer.headers = headers;
      answer.body = "<html>reference</html>";
      answer.contentType = "text/html";
      return answer;
    });
  }

  // The SNTP exchange of one call, and how many requests the time server took from it. A
  // datagram that another program sends to the server's port is no request of the call's: only
  // client requests stamped within the call count, once the server has read all that came.
  bool sntpCall(int64_t& offset, size_t& requests)
  {
    const int64_t from = webTimeDeviceMicros();
    const bool result = webTimeFromSntp(offset);
    const int64_t to = webTimeDeviceMicros();
    EXPECT_TRUE(m_sntp.drain(clock_host_bound(std::chrono::milliseconds(10000)).count()));
    // A timestamp read back may lose its last microsecond.
    requests = m_sntp.clientRequestsBetween(from - 1000, to + 1000);
    return result;
  }

  cFakeSntpServer m_sntp;
};

TEST_F(WebTime, SntpServerAMinuteAheadGivesItsOffset)
{
  // A reply that comes ends the wait at once; unscaled, the wait leaves a busy host its 5 s.
  clock_set_time_scale(1);
  int64_t offset = 0;
  size_t requests = 0;
  ASSERT_TRUE(sntpCall(offset, requests));
  EXPECT_NEAR(static_cast<double>(offset), kAheadMs, kSntpToleranceMs);
  EXPECT_EQ(requests, 1u);
  m_sntp.setOffsetMs(-kAheadMs);
  ASSERT_TRUE(webTimeFromSntp(offset));
  EXPECT_NEAR(static_cast<double>(offset), -kAheadMs, kSntpToleranceMs);
}

TEST_F(WebTime, RepliesThatDoNotCountFallBackToTheDateHeader)
{
  const cFakeSntpServer::eBehaviour behaviours[] = {cFakeSntpServer::eAnswerShort, cFakeSntpServer::eAnswerOtherPort,
                                                    cFakeSntpServer::eAnswerClientMode,
                                                    cFakeSntpServer::eAnswerNothing};
  for (const auto behaviour : behaviours) {
    SCOPED_TRACE(static_cast<int>(behaviour));
    m_sntp.setBehaviour(behaviour);
    int64_t offset = 12345;
    size_t requests = 0;
    EXPECT_FALSE(sntpCall(offset, requests));
    EXPECT_EQ(offset, 12345);
    // One exchange: a reply that does not count is not asked for again.
    EXPECT_EQ(requests, 1u);
    // Dated now: the SNTP waits before it would otherwise age a date written at the start.
    answerRoot({{"Date", httpDate(kAheadMs)}});
    ASSERT_TRUE(webTimeFromHttpDate(offset));
    EXPECT_NEAR(static_cast<double>(offset), kAheadMs, kDateToleranceMs);
  }
  // A time server that cannot be named.
  ASSERT_TRUE(setServiceAddress(eServiceSntp, "127.0.0.1:notaport"));
  int64_t offset = 0;
  EXPECT_FALSE(webTimeFromSntp(offset));
}

TEST_F(WebTime, DateMethodNeedsAReadableDateHeader)
{
  int64_t offset = 777;
  answerRoot({{"Server", "fake"}});
  EXPECT_FALSE(webTimeFromHttpDate(offset));
  answerRoot({{"Date", "yesterday at noon"}});
  EXPECT_FALSE(webTimeFromHttpDate(offset));
  // The name is compared as written.
  answerRoot({{"date", httpDate(kAheadMs)}});
  EXPECT_FALSE(webTimeFromHttpDate(offset));
  EXPECT_EQ(offset, 777);
  // An untrusted server is never asked.
  unsetenv(HTTP_CA_FILE_ENV);
  answerRoot({{"Date", httpDate(kAheadMs)}});
  EXPECT_FALSE(webTimeFromHttpDate(offset));
  EXPECT_EQ(offset, 777);
}

TEST_F(WebTime, AfterARedirectTheLastDateCounts)
{
  m_secure->handle("/", [](const cFakeHttpServer::Request&) {
    cFakeHttpServer::Answer answer;
    answer.status = 302;
    answer.headers = {{"Location", "/home"}, {"Date", httpDate(-3600000)}};
    return answer;
  });
  m_secure->handle("/home", [](const cFakeHttpServer::Request&) {
    cFakeHttpServer::Answer answer;
    answer.headers = {{"Date", httpDate(kAheadMs)}};
    return answer;
  });
  int64_t offset = 0;
  ASSERT_TRUE(webTimeFromHttpDate(offset));
  EXPECT_NEAR(static_cast<double>(offset), kAheadMs, kDateToleranceMs);
  EXPECT_EQ(m_secure->count("HEAD", "/home"), 1u);
}

}  // namespace
