// Audio read by byte ranges from a web server: HEAD for the size, Range for every read, TLS
// verified against the trusted authorities, error statuses refused, and the range reader's
// answers to short bodies, ignored ranges and seeks out of bounds.
#include "sound/bassio/bass_net_hooks.h"
#include "sound/bassio/bass_positions.h"
#include "sound/bassio/bass_wrapper.h"
#include "sound/bassio/curl_safe.h"
#include "sound/bassio/http_file.h"
#include "sound/bassio/user_stream.h"

#include "platform/bass/tests/bass_test_support.h"
#include "sound/bassio/tests/https_peers.h"
#include "testsupport/cFakeHttpCa.h"
#include "testsupport/cFakeHttpServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace bass_test;

namespace {

std::wstring wide(const std::string& text)
{
  return std::wstring(text.begin(), text.end());
}

class cHttpStreamTest : public cBassTest {
protected:
  void SetUp() override
  {
    cBassTest::SetUp();
    unsetenv(HTTP_CA_FILE_ENV);
    m_mp3 = readFile(makeTone(fixture("tone.mp3"), 3, 22050, 1, "-b:a 32k"));
    ASSERT_GT(m_mp3.size(), 10000u);
  }
  void TearDown() override
  {
    unsetenv(HTTP_CA_FILE_ENV);
    cBassTest::TearDown();
  }

  // The decoded PCM of a decoding stream made by UserStreamCreate; empty when none was made.
  static std::string decodeUserStream(const std::wstring& path)
  {
    const HSTREAM stream = UserStreamCreate(path.c_str(), 0, 0);
    if (!stream) return {};
    sFreeAtExit guard{stream};
    return decodeAll(stream);
  }

  std::string m_mp3;
};

TEST_F(cHttpStreamTest, AnMp3OnAPlainServerPlaysThroughTheRangeReader)
{
  cFakeHttpServer server;
  ASSERT_TRUE(server.running());
  server.serve("/book.mp3", m_mp3, "audio/mpeg");

  const std::string local = decodeUserStream(L"/Internal Card/fixtures/tone.mp3");
  ASSERT_FALSE(local.empty());
  EXPECT_EQ(decodeUserStream(wide(server.url("/book.mp3"))), local);

  EXPECT_EQ(server.count("HEAD", "/book.mp3"), 1u);
  EXPECT_GE(server.count("GET", "/book.mp3", true), 1u);
  EXPECT_EQ(server.count("GET", "/book.mp3", false), server.count("GET", "/book.mp3", true));

  // The played stream of the playback object runs to its end from the server.
  long status = 0;
  const HSTREAM played = WRP_BASS_StreamCreate3(wide(server.url("/book.mp3")).c_str(), 1, &status, -1, nullptr);
  sFreeAtExit guard{played};
  ASSERT_NE(played, 0u);
  EXPECT_EQ(status, 200);
  ASSERT_TRUE(BASS_ChannelPlay(played, FALSE));
  EXPECT_TRUE(waitFor([&] { return BASS_ChannelIsActive(played) == BASS_ACTIVE_STOPPED; }));
  EXPECT_NEAR(Bass_ChannelGetPositionMS(played), 3000, 100);
}

TEST_F(cHttpStreamTest, HttpsPlaysOnlyFromAPeerSignedByATrustedAuthority)
{
  sHttpsPeers peers(m_root);
  ASSERT_TRUE(peers.ok());
  const cFakeHttpCa& trusted = peers.trusted;
  cFakeHttpServer& good = peers.good;
  cFakeHttpServer& bad = peers.bad;
  good.serve("/a.mp3", m_mp3);
  bad.serve("/a.mp3", m_mp3);

  const struct {
    const char* caFile;
    cFakeHttpServer* server;
    bool plays;
  } rows[] = {
      {trusted.caFile().c_str(), &good, true},
      {trusted.caFile().c_str(), &bad, false},
      {nullptr, &good, false},
  };
  for (const auto& row : rows) {
    if (row.caFile) setenv(HTTP_CA_FILE_ENV, row.caFile, 1);
    else unsetenv(HTTP_CA_FILE_ENV);
    const std::string url = row.server->url("/a.mp3");
    const HSTREAM stream = UserStreamCreate(wide(url).c_str(), 0, 0);
    sFreeAtExit guard{stream};
    EXPECT_EQ(stream != 0, row.plays) << url << (row.caFile ? " with the test authority" : " with the system store");
  }
  // A refused peer never got as far as a request.
  EXPECT_EQ(bad.requests().size(), 0u);
}

TEST_F(cHttpStreamTest, AnyErrorStatusFailsTheOpenAndIsReported)
{
  cFakeHttpServer server;
  for (int status : {401, 403, 404, 500}) {
    const std::string path = "/" + std::to_string(status) + ".mp3";
    server.fail(path, status);
    EXPECT_EQ(UserStreamCreate(wide(server.url(path)).c_str(), 0, 0), 0u) << status;
    EXPECT_EQ(http_file_last_status(), status);

    long reported = 0;
    EXPECT_EQ(WRP_BASS_StreamCreate3(wide(server.url(path)).c_str(), 1, &reported, -1, nullptr), 0u);
    EXPECT_EQ(reported, status);
    // The error page was never fetched as audio.
    EXPECT_EQ(server.count("GET", path), 0u) << status;
  }
}

class cHttpFileTest : public cHttpStreamTest {
protected:
  void SetUp() override
  {
    cHttpStreamTest::SetUp();
    fill_http_filefunc64(&m_table);
    m_body.clear();
    for (int i = 0; i < 1000; ++i) m_body += static_cast<char>('a' + i % 26);
    m_server.serve("/data.bin", m_body);
  }

  voidpf open(const std::string& path)
  {
    return m_table.zopen64_file(nullptr, m_server.url(path).c_str(), ZLIB_FILEFUNC_MODE_READ);
  }
  uLong read(voidpf source, std::string& into, uLong count)
  {
    into.assign(count, '\0');
    const uLong got = m_table.zread_file(nullptr, source, into.data(), count);
    if (got != static_cast<uLong>(-1)) into.resize(got);
    return got;
  }

  zlib_filefunc64_def m_table{};
  cFakeHttpServer m_server;
  std::string m_body;
};

TEST_F(cHttpFileTest, ReadsExactlyTheBytesAskedForAndSeeksWithinTheSize)
{
  voidpf source = open("/data.bin");
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(m_table.zseek64_file(nullptr, source, 0, ZLIB_FILEFUNC_SEEK_END), 0);
  EXPECT_EQ(m_table.ztell64_file(nullptr, source), 1000u);

  const struct {
    ZPOS64_T offset;
    int origin;
    uLong count;
    uLong expectedAt;   // position before the read
    uLong expectedGot;
  } rows[] = {
      {10, ZLIB_FILEFUNC_SEEK_SET, 20, 10, 20},
      {static_cast<ZPOS64_T>(-30), ZLIB_FILEFUNC_SEEK_CUR, 5, 0, 5},
      {static_cast<ZPOS64_T>(-4), ZLIB_FILEFUNC_SEEK_END, 100, 996, 4},
  };
  for (const auto& row : rows) {
    ASSERT_EQ(m_table.zseek64_file(nullptr, source, row.offset, row.origin), 0);
    EXPECT_EQ(m_table.ztell64_file(nullptr, source), row.expectedAt);
    std::string got;
    EXPECT_EQ(read(source, got, row.count), row.expectedGot);
    EXPECT_EQ(got, m_body.substr(row.expectedAt, row.expectedGot));
    EXPECT_EQ(m_table.ztell64_file(nullptr, source), row.expectedAt + row.expectedGot);
  }
  EXPECT_GE(m_server.count("GET", "/data.bin", true), 3u);

  EXPECT_EQ(m_table.zseek64_file(nullptr, source, 1001, ZLIB_FILEFUNC_SEEK_SET), -1);
  EXPECT_EQ(m_table.zerror_file(nullptr, source), 43);
  EXPECT_EQ(m_table.zseek64_file(nullptr, source, static_cast<ZPOS64_T>(-1), ZLIB_FILEFUNC_SEEK_SET), -1);
  EXPECT_EQ(m_table.zwrite_file(nullptr, source, "x", 1), static_cast<uLong>(-1));
  EXPECT_EQ(m_table.zerror_file(nullptr, source), 23);
  EXPECT_EQ(m_table.zclose_file(nullptr, source), 0);
}

TEST_F(cHttpFileTest, AShortBodyGivesTheBytesReceivedAndAnIgnoredRangeFails)
{
  m_server.truncate("/data.bin", 50);
  voidpf source = open("/data.bin");
  ASSERT_NE(source, nullptr);
  std::string got;
  EXPECT_EQ(read(source, got, 100), 50u);
  EXPECT_EQ(got, m_body.substr(0, 50));
  EXPECT_EQ(m_table.ztell64_file(nullptr, source), 50u);
  // Past what the server still has: the range cannot be satisfied.
  EXPECT_EQ(read(source, got, 10), static_cast<uLong>(-1));
  m_table.zclose_file(nullptr, source);

  m_server.truncate("/data.bin", std::string::npos);
  m_server.ignoreRanges(true);
  source = open("/data.bin");
  ASSERT_NE(source, nullptr);
  ASSERT_EQ(m_table.zseek64_file(nullptr, source, 100, ZLIB_FILEFUNC_SEEK_SET), 0);
  EXPECT_EQ(read(source, got, 10), static_cast<uLong>(-1));
  EXPECT_EQ(m_table.zerror_file(nullptr, source), 23);
  m_table.zclose_file(nullptr, source);
}

TEST_F(cHttpFileTest, AServerThatIsNotThereFailsTheOpen)
{
  EXPECT_EQ(m_table.zopen64_file(nullptr, "http://127.0.0.1:1/none.mp3", ZLIB_FILEFUNC_MODE_READ), nullptr);
  EXPECT_EQ(http_file_last_status(), 0);
  EXPECT_EQ(m_table.zopen64_file(nullptr, "file:///etc/passwd", ZLIB_FILEFUNC_MODE_READ), nullptr);
}

TEST_F(cHttpFileTest, AConfirmedProxyCarriesEveryRequest)
{
  // A proxy where nothing listens shows that the request went to it, not to the server.
  const struct {
    const char* proxy;
    bool opens;
  } cases[] = {{"", true}, {"127.0.0.1:1", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.proxy);
    BassNetHooks hooks;
    hooks.proxy = [&c] { return std::string(c.proxy); };
    const BassNetHooks previous = bass_net_hooks().install(hooks);
    voidpf file = open("/data.bin");
    bass_net_hooks().install(previous);
    EXPECT_EQ(file != nullptr, c.opens);
    if (file) m_table.zclose_file(nullptr, file);
  }
}

}  // namespace
