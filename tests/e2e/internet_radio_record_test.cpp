// Recording an internet station in the running program: sub-function 3 of the radio mode
// plays the first built-in station, whose addresses the fake catalogue points at a fake
// station; FuncPlay records it, Play pauses and resumes, Stop files an MP3 among the radio
// recordings, a reconnect of the keep-alive keeps the recording going, and a nearly full card
// refuses to record.
#include "tests/e2e/catalog_base.h"
#include "tests/e2e/cVocamorProcess.h"
#include "tests/e2e/e2e_steps.h"
#include "tests/e2e/fake_catalogue.h"
#include "tests/e2e/stored_network.h"

#include "testsupport/cFakeStationServer.h"
#include "testsupport/media_probe.h"
#include "testsupport/radiostation_xml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace e2e_steps;

constexpr unsigned kRadioRecordScale = 4;
const std::string kTmp = kRecords + "REC.tmp";
const std::string kFiled = kRecords + "Записи радиоприёмника/Запись 00001.mp3";
const std::string kRecordLive = "/live.mp3";
// The first of the built-in stations, which the radio plays first.
const std::string kStationDocument = "/opds/internet_radiostation_by_uid/radio_vos";
// 128 kbit/s: the bytes of one second of recording.
constexpr uint64_t kSecond = 16000;

class InetRecordE2e : public ::testing::Test {
protected:
  InetRecordE2e()
  {
    m_vocamor.setTimeScale(kRadioRecordScale);
    m_vocamor.setEnvironment("VOCAMOR_AUDIO", "capture:" + m_vocamor.root.hostPath("/capture.wav"));
    m_vocamor.root.writeFile("/Internal Card/RUNTIME/loglevel.txt", "4");
  }

  // A failed run's log tells which keys the radio took and what the stream did.
  void TearDown() override
  {
    if (!HasFailure()) return;
    m_vocamor.powerLoss();
    std::fprintf(stderr, "the program's log of the failed run:\n%s\n", m_vocamor.logText().c_str());
  }

  // The station in `channels` behind every quality of the first built-in station, the catalogue
  // and the stored network in reach.
  void prepare(int channels)
  {
    ASSERT_TRUE(m_stations.addStation(kRecordLive, cFakeStationServer::eMp3, channels));
    ASSERT_TRUE(m_catalogue.ca.ok());
    ASSERT_TRUE(m_catalogue.secure.running());
    const std::string url = m_stations.url(kRecordLive);
    sRadiostationXml station;
    station.title = "Радио ВОС";
    station.desc = "Радио Всероссийского общества слепых";
    station.urlHi = station.urlMed = station.urlLo = url;
    station.stationUid = "radio_vos";
    m_catalogue.service.serveOpdsPage(kStationDocument, radiostationXml(station));
    setCatalogBase(m_vocamor, m_catalogue.service.catalogBase());
    m_vocamor.setEnvironment("VOCAMOR_CA_FILE", m_catalogue.ca.caFile());
    ASSERT_TRUE(storeHomeNetwork(m_vocamor));
  }

  // Starts the program on sub-function 3 and plays the station until the station is asked for.
  void startPlaying(int channels, const std::vector<std::pair<std::string, int>>& settings = {})
  {
    ASSERT_NO_FATAL_FAILURE(prepare(channels));
    std::vector<std::pair<std::string, int>> all = {{"play_mode", 2}, {"fm_subfunc", 3}};
    all.insert(all.end(), settings.begin(), settings.end());
    ASSERT_TRUE(m_vocamor.startInAdvancedControl(all, "MSGID_MODE_FM"));
    ASSERT_NO_FATAL_FAILURE(showWifi(m_vocamor));
    ASSERT_TRUE(m_vocamor.tap("play"));
    ASSERT_TRUE(waitFor([this] { return m_stations.requests(kRecordLive) > 0; })) << "the station was not asked for";
  }

  static bool waitFor(const std::function<bool()>& condition)
  {
    const auto deadline = std::chrono::steady_clock::now() + kLong;
    while (!condition()) {
      if (std::chrono::steady_clock::now() >= deadline) return condition();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  uint64_t tmpBytes() const
  {
    std::error_code error;
    const auto size = std::filesystem::file_size(m_vocamor.root.hostPath(kTmp), error);
    return error ? 0 : size;
  }

  // Waits until the temporary recording holds `bytes` more than it does now.
  ::testing::AssertionResult recordsMore(uint64_t bytes)
  {
    const uint64_t target = tmpBytes() + bytes;
    if (waitFor([&] { return tmpBytes() >= target; })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "REC.tmp stayed at " << tmpBytes() << " bytes, not " << target;
  }

  ::testing::AssertionResult says(const std::string& text)
  {
    if (!m_vocamor.spoken(text, kLong).empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not said: " << text;
  }

  // Seconds of the station heard so far: the capture files in the station's format (speech
  // is captured apart, in its own format).
  double played() const
  {
    double seconds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_vocamor.root.root())) {
      if (entry.path().filename().string().rfind("capture", 0) != 0) continue;
      std::ifstream file(entry.path(), std::ios::binary);
      uint8_t header[44] = {};
      if (!file.read(reinterpret_cast<char*>(header), sizeof header)) continue;
      const uint32_t channels = header[22] | header[23] << 8;
      const uint32_t rate = header[24] | header[25] << 8 | header[26] << 16 | static_cast<uint32_t>(header[27]) << 24;
      if (rate != 44100 || channels == 0) continue;
      seconds += static_cast<double>(std::filesystem::file_size(entry.path()) - sizeof header) / (rate * 2 * channels);
    }
    return seconds;
  }

  // Waits until the station has been heard `seconds` more than now.
  ::testing::AssertionResult playsOn(double seconds)
  {
    const double target = played() + seconds;
    if (waitFor([&] { return played() >= target; })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the station stopped at " << played() << " s, not " << target;
  }

  std::string filedHostPath() const { return m_vocamor.root.hostPath(kFiled); }

  cVocamorProcess m_vocamor;
  cFakeStationServer m_stations{kRadioRecordScale};
  sCatalogue m_catalogue{m_vocamor};
};

}  // namespace

TEST_F(InetRecordE2e, FuncPlayRecordsPlayPausesAndStopFilesWhatPlayed)
{
  ASSERT_NO_FATAL_FAILURE(startPlaying(2, {{"fm_quality", 5}}));
  ASSERT_TRUE(playsOn(1));
  ASSERT_TRUE(m_vocamor.tap("function+play"));
  ASSERT_TRUE(says("MSGID_RECORD_START"));
  // Each key pauses the station while it is handled: the station is still at every mark, and
  // plays on once the key is done. A key that comes while the radio checks the connection
  // after the previous one would break off that check.
  const double started = played();
  EXPECT_TRUE(m_vocamor.root.exists(kTmp));
  ASSERT_TRUE(playsOn(1));

  // The station, the mode, the context menu and a second recording stay as they are: nothing is
  // said until Play pauses. A key is taken before the next comes, as the station plays on.
  for (const char* key : {"right", "left", "function+left", "up", "down", kContextMenu, "function+play"}) {
    ASSERT_TRUE(m_vocamor.tap(key));
    ASSERT_TRUE(playsOn(2)) << key;
  }
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_TRUE(m_vocamor.speaks({"MSGID_REC_PAUSED"}));
  const double paused = played();
  const uint64_t pausedBytes = tmpBytes();
  ASSERT_TRUE(playsOn(3));
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_TRUE(m_vocamor.speaks({"MSGID_REC_RESUMED"}));
  const double resumed = played();
  // Nothing was written while paused but what the encoder still held: less than a second at
  // 320 kbit/s, where a recording that went on would have written three.
  EXPECT_LT(tmpBytes(), pausedBytes + 40000);
  ASSERT_TRUE(playsOn(3));

  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_TRUE(says("MSGID_REC_FINISHED"));
  const double stopped = played();
  EXPECT_FALSE(m_vocamor.root.exists(kTmp));
  ASSERT_TRUE(m_vocamor.root.exists(kFiled));
  auto info = probe(filedHostPath());
  EXPECT_EQ(info["bit_rate"], "320000");
  EXPECT_EQ(info["channels"], "2");
  EXPECT_EQ(info["sample_rate"], "44100");
  // What played while recording, give or take the audio queued for the output at each of the
  // four marks (a busy host queues more); the three paused seconds stay well outside.
  const double recorded = (paused - started) + (stopped - resumed);
  EXPECT_NEAR(std::stod(info["duration"]), recorded, 1.0);

  // The station plays on; Stop now leaves the radio.
  ASSERT_TRUE(playsOn(1));
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_TRUE(says("MSGID_STOP"));
}

TEST_F(InetRecordE2e, AMonoStationIsRecordedAsTwoEqualChannels)
{
  ASSERT_NO_FATAL_FAILURE(startPlaying(1));
  ASSERT_TRUE(m_vocamor.tap("function+play"));
  ASSERT_TRUE(says("MSGID_RECORD_START"));
  ASSERT_TRUE(playsOn(1));
  ASSERT_TRUE(recordsMore(2 * kSecond));
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_TRUE(says("MSGID_REC_FINISHED"));
  EXPECT_EQ(probe(filedHostPath())["channels"], "2");
  const std::vector<int16_t> pcm = decodePcm(filedHostPath());
  ASSERT_GT(pcm.size(), 2u * 44100);
  // Channels made alike are encoded alike but for the quantization of the odd sample.
  double difference = 0;
  double signal = 0;
  for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
    difference += (pcm[i] - pcm[i + 1]) * double(pcm[i] - pcm[i + 1]);
    signal += pcm[i] * double(pcm[i]);
  }
  EXPECT_LT(difference, signal * 1e-6);
  EXPECT_GT(signal / (pcm.size() / 2), 1000.0 * 1000.0) << "no tone recorded";
}

TEST_F(InetRecordE2e, AudioAfterAReconnectIsInTheSameFile)
{
  ASSERT_NO_FATAL_FAILURE(startPlaying(2));
  ASSERT_TRUE(m_vocamor.tap("function+play"));
  ASSERT_TRUE(says("MSGID_RECORD_START"));
  const double started = played();
  ASSERT_TRUE(playsOn(1));
  ASSERT_TRUE(recordsMore(kSecond));
  const size_t connections = m_stations.requests(kRecordLive);
  m_stations.dropConnections(kRecordLive);
  ASSERT_TRUE(waitFor([&] { return m_stations.requests(kRecordLive) > connections; })) << "no reconnect";
  const uint64_t atReconnect = tmpBytes();
  ASSERT_TRUE(recordsMore(2 * kSecond));
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_TRUE(says("MSGID_REC_FINISHED"));
  const double stopped = played();
  ASSERT_TRUE(m_vocamor.root.exists(kFiled));
  const double duration = std::stod(probe(filedHostPath())["duration"]);
  // Two seconds and more after the reconnect, and all the station played before and after it
  // but for what the new stream queues for the output before the encoder is attached to it: at
  // most the output's queue, 1.2 s at this time scale.
  EXPECT_GE(duration, static_cast<double>(atReconnect + 2 * kSecond) / kSecond - 0.1);
  EXPECT_LE(duration, stopped - started + 0.5);
  EXPECT_GE(duration, stopped - started - 1.2 - 0.5);
}

TEST_F(InetRecordE2e, FuncPlayInNavigationModeDoesNothing)
{
  ASSERT_NO_FATAL_FAILURE(startPlaying(2));
  ASSERT_TRUE(playsOn(1));
  // A line input plugged in sends the radio to navigation mode at the next Play.
  ASSERT_EQ(m_vocamor.control.command("jack linein 1"), "OK");
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_TRUE(says("MSGID_LINEAR_IN"));
  ASSERT_TRUE(m_vocamor.tap("function+play"));
  ASSERT_EQ(m_vocamor.control.command("jack linein 0"), "OK");
  // Play leaves navigation mode: the station is said and plays again, and now FuncPlay records.
  // FuncPlay may still wait for the line input's message to end: Play waits behind it.
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_TRUE(says("MSGID_INTERNET_STATIONS"));
  ASSERT_TRUE(playsOn(1));
  EXPECT_FALSE(m_vocamor.root.exists(kTmp));
  for (const std::string& line : m_vocamor.transcript.allLines())
    EXPECT_EQ(line.find("MSGID_RECORD_START"), std::string::npos) << line;
  ASSERT_TRUE(m_vocamor.tap("function+play"));
  ASSERT_TRUE(says("MSGID_RECORD_START"));
  ASSERT_TRUE(playsOn(1));
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_TRUE(says("MSGID_REC_FINISHED"));
  ASSERT_TRUE(logged(m_vocamor, "record quality"));
  // The first FuncPlay was taken in navigation mode: the radio went on there, where the second
  // started the encoder.
  const std::string log = m_vocamor.logText();
  const size_t taken = log.find("kbd_get_key: found key 'FuncPlay'");
  ASSERT_NE(taken, std::string::npos);
  EXPECT_LT(log.find("cInetRadio::_start: nav mode, exit", taken), log.find("record quality", taken));
}

TEST_F(InetRecordE2e, UnderAHundredMebibytesFreeNothingIsRecorded)
{
  m_vocamor.setEnvironment("VOCAMOR_INTERNAL_FREE_BYTES", std::to_string(50u << 20));
  ASSERT_NO_FATAL_FAILURE(prepare(2));
  for (const auto& [key, value] : std::vector<std::pair<std::string, int>>{{"control_mode", 0}, {"play_mode", 2}, {"fm_subfunc", 3}})
    ASSERT_TRUE(m_vocamor.setSetting(key, value));
  ASSERT_TRUE(m_vocamor.start());
  // The start offers to clean the download cache; declined.
  ASSERT_TRUE(says("MSGID_CONFIRM_PLEASE"));
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_TRUE(says("MSGID_MODE_FM"));
  ASSERT_NO_FATAL_FAILURE(showWifi(m_vocamor));
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_TRUE(waitFor([this] { return m_stations.requests(kRecordLive) > 0; }));
  ASSERT_TRUE(m_vocamor.tap("function+play"));
  ASSERT_TRUE(says("MSGID_REC_ERROR"));
  // The reason first, as the FM radio and the dictaphone say it, though the start said it once.
  std::vector<std::string> said;
  for (const std::string& line : m_vocamor.transcript.allLines())
    if (line.find("silence") == std::string::npos) said.push_back(line);
  const auto failure = std::find_if(said.begin(), said.end(),
                                    [](const std::string& line) { return line.find("MSGID_REC_ERROR") != std::string::npos; });
  ASSERT_NE(failure, said.begin());
  EXPECT_NE(std::prev(failure)->find("MSGID_LOW_SPACE"), std::string::npos) << *std::prev(failure);
  for (const std::string& line : m_vocamor.transcript.allLines())
    EXPECT_EQ(line.find("MSGID_RECORD_START"), std::string::npos) << line;
  EXPECT_FALSE(m_vocamor.root.exists(kTmp));
}
