// The audio library wrapper: error names, URL detection, durations and bitrates, positions,
// start-up, and the streams it creates for local files and (through the network hooks) URLs.
#include "sound/bassio/bass_errors.h"
#include "sound/bassio/bass_positions.h"
#include "sound/bassio/bass_wrapper.h"
#include "sound/bassio/url_path.h"

#include "app/keyboard/tests/key_fakes.h"
#include "platform/bass/bass_fx.h"
#include "platform/bass/tests/bass_test_support.h"
#include "testsupport/cLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace bass_test;

namespace {

TEST(BassErrorCodeName, NamesDocumentedCodesAndMarksTheRest)
{
  const struct {
    int code;
    const char* name;
  } rows[] = {
      {0, "BASS_OK"},           {2, "BASS_ERROR_FILEOPEN"}, {41, "BASS_ERROR_FILEFORM"}, {46, "BASS_ERROR_BUSY"},
      {-1, "BASS_ERROR_UNKNOWN"}, {10, "BASS_ERROR UNDOCUMENTED"}, {26, "BASS_ERROR UNDOCUMENTED"},
      {47, "BASS_ERROR UNDOCUMENTED"}, {-2, "BASS_ERROR UNDOCUMENTED"},
  };
  for (const auto& row : rows) EXPECT_STREQ(Bass_ErrorCodeName(row.code), row.name) << row.code;
}

TEST(IsUrlPath, TakesBothWebSchemesInAnyCaseAndNothingElse)
{
  const struct {
    const char* text;
    const wchar_t* wide;
    bool url;
  } rows[] = {
      {"http://host/a.mp3", L"http://host/a.mp3", true},
      {"HTTPS://HOST/A.MP3", L"HTTPS://HOST/A.MP3", true},
      {"hTtPs://x", L"hTtPs://x", true},
      {"http:/x/a.mp3", L"http:/x/a.mp3", false},
      {"/Internal Card/http://x", L"/Internal Card/http://x", false},
      {"ftp://host/a.mp3", L"ftp://host/a.mp3", false},
      {"https:", L"https:", false},
      {"", L"", false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(IsUrlPath(row.text), row.url) << row.text;
    EXPECT_EQ(IsUrlPath(row.wide), row.url) << row.text;
  }
  EXPECT_FALSE(IsUrlPath(static_cast<const char*>(nullptr)));
}

class cBassWrapperTest : public cBassTest {
protected:
  // A ten-second MP3 at a device path under "/Internal Card/fixtures".
  std::wstring mp3(const std::string& name)
  {
    makeTone(fixture(name), 10, 22050, 1, "-b:a 32k");
    return std::wstring(L"/Internal Card/fixtures/") + std::wstring(name.begin(), name.end());
  }
};

TEST_F(cBassWrapperTest, DurationAndBitrateComeFromTheFileSizeAndTheSeconds)
{
  // 4 800 000 bytes in all: a 44-byte header and the samples.
  const std::string wav = makeWav(8000, 1, (4800000 - 44) / 2);
  ASSERT_EQ(wav.size(), 4800000u);
  const HSTREAM stream = BASS_StreamCreateFile(TRUE, wav.data(), 0, wav.size(), BASS_STREAM_DECODE);
  sFreeAtExit guard{stream};
  ASSERT_NE(stream, 0u);

  int bitrate = -1;
  EXPECT_EQ(Bass_ChannelDurationMs(stream, &bitrate, 300.0), 300000u);
  EXPECT_EQ(bitrate, 128);
  // Zero seconds must not divide by zero.
  EXPECT_EQ(Bass_ChannelDurationMs(stream, &bitrate, 0.0), 0u);
  EXPECT_EQ(bitrate, 0);
  // An unknown channel has no size.
  EXPECT_EQ(Bass_ChannelDurationMs(0, &bitrate, 300.0), 300000u);
  EXPECT_EQ(bitrate, 0);
}

TEST_F(cBassWrapperTest, LocalFilesOpenThroughTheUserStreamOrTheWmaAddOnByExtension)
{
  const struct {
    const char* name;
    const char* route;
  } rows[] = {
      {"tone.mp3", "user file stream"},
      {"tone.wma", "WMA add-on"},
      {"TONE.Asf", "WMA add-on"},
      {"tone.wmv.mp3", "user file stream"},
  };
  for (const auto& row : rows) {
    const std::wstring path = mp3(row.name);
    cLogCapture log;
    long status = -1;
    FileCache* cache = reinterpret_cast<FileCache*>(1);
    const HSTREAM stream = WRP_BASS_StreamCreate3(path.c_str(), 1, &status, -1, &cache);
    sFreeAtExit guard{stream};
    ASSERT_NE(stream, 0u) << row.name;
    EXPECT_TRUE(log.contains(std::string("WRP_BASS_StreamCreate3: ") + row.route)) << row.name;
    EXPECT_EQ(status, 0) << row.name;
    EXPECT_EQ(cache, nullptr) << row.name;
    EXPECT_NEAR(Bass_ChannelLengthSeconds(stream), 10.0, 0.1) << row.name;
  }
}

TEST_F(cBassWrapperTest, TheTempoStreamIsPlayedWithTheQuickAlgorithmAndNoFilter)
{
  const std::wstring path = mp3("tone.mp3");
  const HSTREAM stream = WRP_BASS_StreamCreate3(path.c_str(), 1, nullptr, -1, nullptr);
  sFreeAtExit guard{stream};
  ASSERT_NE(stream, 0u);
  float value = -1;
  ASSERT_TRUE(BASS_ChannelGetAttribute(stream, BASS_ATTRIB_TEMPO_OPTION_USE_AA_FILTER, &value));
  EXPECT_EQ(value, 0.0f);
  ASSERT_TRUE(BASS_ChannelGetAttribute(stream, BASS_ATTRIB_TEMPO_OPTION_USE_QUICKALGO, &value));
  EXPECT_EQ(value, 1.0f);
  ASSERT_TRUE(BASS_ChannelGetAttribute(stream, BASS_ATTRIB_TEMPO, &value));
  EXPECT_EQ(value, 0.0f);
  BASS_CHANNELINFO info{};
  ASSERT_TRUE(BASS_ChannelGetInfo(stream, &info));
  EXPECT_EQ(info.flags & BASS_STREAM_DECODE, 0u);
}

TEST_F(cBassWrapperTest, EmptyMissingAndNonAudioFilesGiveNoStreamAndALoggedError)
{
  m_root.writeFile("/Internal Card/fixtures/empty.mp3", "");
  m_root.writeFile("/Internal Card/fixtures/text.mp3", std::string(4000, 'x'));
  m_root.makeDir("/Internal Card/fixtures/folder.mp3");
  for (const wchar_t* path : {L"/Internal Card/fixtures/empty.mp3", L"/Internal Card/fixtures/missing.mp3",
                              L"/Internal Card/fixtures/text.mp3", L"/Internal Card/fixtures/folder.mp3"}) {
    cLogCapture log;
    EXPECT_EQ(WRP_BASS_StreamCreate3(path, 1, nullptr, -1, nullptr), 0u);
    EXPECT_TRUE(log.contains("WRP_BASS_StreamCreate3(165)(165): BASS_ErrorGetCode() err="));
    EXPECT_TRUE(log.contains("WRP_BASS_StreamCreate3(182)- 00000000"));
  }
}

TEST_F(cBassWrapperTest, AnEightBitPathIsConvertedAndOpened)
{
  makeTone(fixture("Книга.mp3"), 2, 22050, 1, "-b:a 32k");
  cLogCapture log;
  const HSTREAM stream = WRP_BASS_StreamCreateA("/Internal Card/fixtures/\xCA\xED\xE8\xE3\xE0.mp3");
  sFreeAtExit guard{stream};
  EXPECT_NE(stream, 0u);
  EXPECT_TRUE(log.contains("WRP_BASS_StreamCreateA- success"));

  EXPECT_EQ(WRP_BASS_StreamCreateA("/Internal Card/fixtures/none.mp3"), 0u);
  EXPECT_TRUE(log.contains("WRP_BASS_StreamCreateA- not created"));
}

TEST_F(cBassWrapperTest, PositionsConvertBetweenMillisecondsAndBytes)
{
  const std::wstring path = mp3("tone.mp3");
  const HSTREAM stream = WRP_BASS_StreamCreate3(path.c_str(), 1, nullptr, -1, nullptr);
  sFreeAtExit guard{stream};
  ASSERT_NE(stream, 0u);
  EXPECT_EQ(Bass_ChannelGetPositionMS(stream), 0);
  ASSERT_TRUE(Bass_ChannelSetPositionMS(stream, 2500));
  EXPECT_NEAR(Bass_ChannelGetPositionMS(stream), 2500, 1);

  cLogCapture log;
  EXPECT_FALSE(Bass_ChannelSetPositionMS(stream, 60000));
  EXPECT_TRUE(log.contains("Bass_ChannelSetPositionMS: BASS_ErrorGetCode() err=7, errstr=BASS_ERROR_POSITION"));
  EXPECT_EQ(Bass_ChannelGetPositionMS(0), -1);
}

TEST_F(cBassWrapperTest, StartingSendsTheVolumeRegistersFirstAndSkipsMarkers)
{
  cJournal journal;
  cFakeBoard board(journal);
  for (DWORD marker : {DWORD{0}, BASS_HANDLE_USER_CANCELLED, BASS_HANDLE_USER_CANCELLED_WIFI}) {
    EXPECT_FALSE(Bass_ChannelStart(marker));
  }
  EXPECT_EQ(journal.count("volume registers"), 0u);

  const std::wstring path = mp3("tone.mp3");
  const HSTREAM stream = WRP_BASS_StreamCreate3(path.c_str(), 1, nullptr, -1, nullptr);
  sFreeAtExit guard{stream};
  ASSERT_NE(stream, 0u);
  EXPECT_TRUE(Bass_ChannelStart(stream));
  EXPECT_EQ(journal.entries(), std::vector<std::string>{"volume registers"});
  EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PLAYING);
}

TEST(WrpBassInit, InitialisesOnceAndLoadsTheAddOns)
{
  cTempDeviceRoot root;
  setenv("VOCAMOR_AUDIO", "null", 1);
  EXPECT_EQ(WRP_BASS_Init(), 1);
  // A second start-up finds the library initialised.
  EXPECT_EQ(WRP_BASS_Init(), 0);
  WRP_BASS_FreePlugins();
  EXPECT_TRUE(BASS_Free());
}

// What the network hooks saw.
struct sNetLog {
  std::vector<std::string> calls;
};

class cUrlStreamTest : public cBassWrapperTest {
protected:
  void TearDown() override
  {
    bass_net_hooks().install({});
    cBassWrapperTest::TearDown();
  }

  // Hooks that record their calls, connect with `connectResult`, report `cached`, and open the
  // URL as a WAV in memory (or return `cacheHandle` when it is not 0).
  void install(int connectResult, bool cached, HSTREAM cacheHandle = 0)
  {
    BassNetHooks hooks;
    hooks.wifiContextPush = [this](const char* name) { m_log.calls.push_back(std::string("push ") + name); };
    hooks.wifiContextPop = [this] { m_log.calls.push_back("pop"); };
    hooks.wifiConnect = [this, connectResult](int breaks, bool verbose, bool announceCancel) {
      m_log.calls.push_back("connect " + std::to_string(breaks) + (verbose ? " verbose" : "") +
                            (announceCancel ? " announce" : ""));
      return connectResult;
    };
    hooks.fileCacheIsUrlComplete = [cached](const char*) { return cached; };
    hooks.streamCreateFileCache = [this, cacheHandle](const char* url, DWORD flags, int breaks, long* status,
                                                      int64_t size, FileCache** cache) -> HSTREAM {
      m_log.calls.push_back(std::string("cache ") + url + " " + std::to_string(breaks) + " " + std::to_string(size) +
                            ((flags & BASS_STREAM_DECODE) ? " decode" : ""));
      if (status) *status = 206;
      if (cache) *cache = reinterpret_cast<FileCache*>(&m_log);
      if (cacheHandle) return cacheHandle;
      return BASS_StreamCreateFile(TRUE, m_wav.data(), 0, m_wav.size(), BASS_STREAM_DECODE);
    };
    bass_net_hooks().install(hooks);
  }

  std::string m_wav = makeWav(8000, 1, 8000);
  sNetLog m_log;
};

TEST_F(cUrlStreamTest, AUrlBringsUpWifiUnlessCachedAndTellsCancellationsFromFailures)
{
  const struct {
    int connectResult;
    bool cached;
    HSTREAM expected;  // 1 stands for "a stream"
    bool connects;
  } rows[] = {
      {0, false, 1, true},
      {3, false, BASS_HANDLE_USER_CANCELLED_WIFI, true},
      {4, false, BASS_HANDLE_USER_CANCELLED_WIFI, true},
      {5, false, 0, true},
      {1, false, 0, true},
      {5, true, 1, false},
  };
  for (const auto& row : rows) {
    m_log.calls.clear();
    install(row.connectResult, row.cached);
    long status = 0;
    FileCache* cache = nullptr;
    const HSTREAM stream = WRP_BASS_StreamCreate3(L"HTTPS://books.example/a.mp3", 1, &status, 1234, &cache);
    sFreeAtExit guard{bass_is_stream(stream) ? stream : 0};
    const std::string context = std::to_string(row.connectResult) + (row.cached ? " cached" : "");
    if (row.expected == 1) {
      EXPECT_TRUE(bass_is_stream(stream)) << context;
      EXPECT_EQ(status, 206) << context;
      EXPECT_EQ(cache, reinterpret_cast<FileCache*>(&m_log)) << context;
    } else {
      EXPECT_EQ(stream, row.expected) << context;
    }
    std::vector<std::string> expected = {"push WRP_BASS_StreamCreate3"};
    if (row.connects) expected.push_back("connect 3 verbose");
    if (row.expected == 1) expected.push_back("cache HTTPS://books.example/a.mp3 1 1234 decode");
    expected.push_back("pop");
    EXPECT_EQ(m_log.calls, expected) << context;
  }
}

TEST_F(cUrlStreamTest, ABrokenOffCacheWaitIsPassedOnAsTheCancelMarker)
{
  install(0, false, BASS_HANDLE_USER_CANCELLED);
  cLogCapture log;
  EXPECT_EQ(WRP_BASS_StreamCreate3(L"http://books.example/a.mp3", 1, nullptr, -1, nullptr),
            BASS_HANDLE_USER_CANCELLED);
  EXPECT_TRUE(log.contains("WRP_BASS_StreamCreate3(158)- fffffffe (cancelled)"));
}

TEST_F(cUrlStreamTest, TheRequestKeepsTheLoginAndTokenThatTheLogHides)
{
  const wchar_t kUrl[] = L"http://reader:Pw0rd@books.example/a.mp3?id=1&token=T0ken";
  const std::string wav = m_wav;
  // A readable answer, then one that gives no stream and so the logged failure with the URL.
  for (const bool readable : {true, false}) {
    m_wav = readable ? wav : std::string("not audio");
    m_log.calls.clear();
    install(0, false);
    cLogCapture log;
    const HSTREAM stream = WRP_BASS_StreamCreate3(kUrl, 1, nullptr, -1, nullptr);
    sFreeAtExit guard{bass_is_stream(stream) ? stream : 0};
    EXPECT_EQ(bass_is_stream(stream), readable);
    EXPECT_NE(std::find(m_log.calls.begin(), m_log.calls.end(),
                        "cache http://reader:Pw0rd@books.example/a.mp3?id=1&token=T0ken 1 -1 decode"),
              m_log.calls.end());
    EXPECT_TRUE(log.contains("WRP_BASS_StreamCreate3(124)+ 'http://***@books.example/a.mp3?id=1&token=***'"));
    if (!readable) {
      EXPECT_TRUE(log.contains("file 'http://***@books.example/a.mp3?id=1&token=***'"));
    }
    for (const auto& line : log.lines()) {
      EXPECT_EQ(line.text.find("Pw0rd"), std::string::npos) << line.text;
      EXPECT_EQ(line.text.find("T0ken"), std::string::npos) << line.text;
    }
  }
}

TEST_F(cUrlStreamTest, TheWaitSoundIsReleasedOnlyForACache)
{
  std::vector<FileCache*> released;
  BassNetHooks hooks;
  hooks.releaseWaitSound = [&released](FileCache* cache) { released.push_back(cache); };
  bass_net_hooks().install(hooks);
  FileCacheReleaseWaitSound(nullptr);
  FileCacheReleaseWaitSound(reinterpret_cast<FileCache*>(&m_log));
  EXPECT_EQ(released, std::vector<FileCache*>{reinterpret_cast<FileCache*>(&m_log)});
  EXPECT_EQ(WiFiContextPush(42, "name"), 42);
}

}  // namespace

TEST_F(cBassWrapperTest, AnM3uListPlaysTheFirstFileItNamesWhenPlaylistsAreFollowed)
{
  mp3("tone.mp3");
  m_root.writeFile("/Internal Card/fixtures/Песни/песня.mp3", readFile(fixture("tone.mp3")));
  const struct {
    const char* list;
    const char* text;
    bool opens;
  } rows[] = {
      {"relative.m3u", "#EXTM3U\n#EXTINF:10,Tone\ntone.mp3\n", true},
      {"utf8.M3U8", "#EXTM3U\r\n#EXTINF:10,Песня\r\nПесни/песня.mp3\r\n", true},
      {"cp1251.m3u", "#EXTM3U\n#EXTINF:10,x\n\xcf\xe5\xf1\xed\xe8/\xef\xe5\xf1\xed\xff.mp3\n", true},
      {"missing.m3u", "#EXTM3U\n#EXTINF:10,Gone\ngone.mp3\n", false},
      {"nested.m3u", "#EXTM3U\n#EXTINF:10,List\nrelative.m3u\n", false},
      {"bare.m3u", "tone.mp3\n", false},
      {"outside.m3u", "#EXTM3U\n#EXTINF:10,Up\n../fixtures/tone.mp3\n", false},
  };
  for (const auto& row : rows) m_root.writeFile(std::string("/Internal Card/fixtures/") + row.list, row.text);

  ASSERT_TRUE(BASS_SetConfig(BASS_CONFIG_NET_PLAYLIST, 2));
  for (const auto& row : rows) {
    const std::string list = std::string("/Internal Card/fixtures/") + row.list;
    const std::wstring path(list.begin(), list.end());
    const HSTREAM stream = WRP_BASS_StreamCreate3(path.c_str(), 1, nullptr, -1, nullptr);
    sFreeAtExit guard{stream};
    EXPECT_EQ(stream != 0, row.opens) << row.list;
    if (stream) {
      EXPECT_NEAR(Bass_ChannelLengthSeconds(stream), 10.0, 0.1) << row.list;
    }
  }
  // Without playlist processing a list is only text that no decoder takes.
  ASSERT_TRUE(BASS_SetConfig(BASS_CONFIG_NET_PLAYLIST, 0));
  const std::wstring relative = L"/Internal Card/fixtures/relative.m3u";
  const HSTREAM stream = WRP_BASS_StreamCreate3(relative.c_str(), 1, nullptr, -1, nullptr);
  sFreeAtExit guard{stream};
  EXPECT_EQ(stream, 0u);
}
