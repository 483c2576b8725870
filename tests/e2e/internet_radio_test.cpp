// The internet stations of the radio mode (its fourth sub-function) in the running program: the
// built-in stations are added once and played with the addresses the fake catalogue gives
// for them; the joystick moves between stations and says where it is; a station the catalogue
// does not know and one without an address for the quality are said so; a line-in plug wins;
// Play twice reads the description; Stop leaves with the station kept; and a station whose
// connection drops is reconnected by the keep-alive, then retried while its server refuses;
// without a stored network Play says so.
#include "tests/e2e/catalog_base.h"
#include "tests/e2e/cVocamorProcess.h"
#include "tests/e2e/e2e_steps.h"
#include "tests/e2e/fake_catalogue.h"
#include "tests/e2e/internet_mode_steps.h"
#include "tests/e2e/stored_network.h"

#include "testsupport/cFakeStationServer.h"
#include "testsupport/iconv_recode.h"
#include "testsupport/radiostation_xml.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace e2e_steps;

using internet_steps::switchOff;

const std::string kLive = "/live.mp3";
const std::string kByUid = "/opds/internet_radiostation_by_uid/";
const char kVosDescr[] = "Новое описание радио ВОС";

const char* const kBuiltIn[] = {"radio_vos",    "aac-fm-radioross", "aac-fm-mayak",    "aac-fm-vesti",
                                "rcult",        "radio_STAR",       "aac-fm-rusradio", "aac-fm-retro",
                                "aac-fm-classic", "aac-fm-montecarlo", "RUN_SYS"};

class InetRadioE2e : public ::testing::Test {
protected:
  explicit InetRadioE2e(unsigned scale = 1) : m_stations(scale)
  {
    m_vocamor.setTimeScale(scale);
    m_vocamor.setEnvironment("VOCAMOR_AUDIO", "capture:" + m_vocamor.root.hostPath("/capture.wav"));
    m_vocamor.root.writeFile("/Internal Card/RUNTIME/loglevel.txt", "4");
  }

  void TearDown() override
  {
    if (HasFailure()) {
      // Leaving the radio and switching off writes out the whole log.
      m_vocamor.tap("stop");
      m_vocamor.spoken("MSGID_STOP", std::chrono::seconds(10));
      if (m_vocamor.control.command("press stop") == "OK" && !m_vocamor.spoken("MSGID_CONFIRM_PLEASE").empty())
        m_vocamor.control.command("press play");
      if (!m_vocamor.waitExit(20000)) m_vocamor.powerLoss();
      std::fprintf(stderr, "%s\n", m_vocamor.logText().c_str());
    }
  }

  // The first built-in station on the fake station server, the catalogue and the stored
  // network in reach.
  void prepare()
  {
    ASSERT_TRUE(m_stations.addStation(kLive, cFakeStationServer::eMp3, 2));
    ASSERT_TRUE(m_catalogue.ca.ok());
    ASSERT_TRUE(m_catalogue.secure.running());
    sRadiostationXml vos;
    vos.title = "Радио ВОС";
    vos.desc = kVosDescr;
    vos.urlHi = vos.urlMed = vos.urlLo = m_stations.url(kLive);
    vos.stationUid = "radio_vos";
    vos.userAgent = "";
    m_catalogue.service.serveOpdsPage(kByUid + "radio_vos", radiostationXml(vos));
    setCatalogBase(m_vocamor, m_catalogue.service.catalogBase());
    m_vocamor.setEnvironment("VOCAMOR_CA_FILE", m_catalogue.ca.caFile());
    ASSERT_TRUE(storeHomeNetwork(m_vocamor));
  }

  void startInSubfunction3()
  {
    ASSERT_TRUE(m_vocamor.startInAdvancedControl({{"play_mode", 2}, {"fm_subfunc", 3}}, "MSGID_MODE_FM"));
    ASSERT_NO_FATAL_FAILURE(showWifi(m_vocamor));
  }

  static bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds bound = kLong)
  {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
      if (std::chrono::steady_clock::now() >= deadline) return condition();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  ::testing::AssertionResult says(const std::string& text)
  {
    if (!m_vocamor.spoken(text, kLong).empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not said: " << text;
  }

  // The request count of the station reaches `count`.
  ::testing::AssertionResult asked(size_t count)
  {
    if (waitFor([&] { return m_stations.requests(kLive) >= count; })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the station was asked " << m_stations.requests(kLive) << " times, not "
                                         << count;
  }

  // Play until the radio says where it is; false when it never did. A press that comes while
  // the radio answers the one before, up to its network check, is dropped without a word, so
  // Play is pressed again soon: the description must still come within 5 s of the first
  // answer. A press a busy machine answers late, after the next was sent, gives the answer
  // once more, which the steps here pass over.
  bool playAnswered()
  {
    for (int attempt = 0; attempt < 20; ++attempt) {
      if (!m_vocamor.tap("play")) return false;
      if (!m_vocamor.spoken("MSGID_INTERNET_STATIONS", std::chrono::milliseconds(300)).empty()) return true;
    }
    return false;
  }

  // What the program's audio output has written so far, in bytes of every capture file.
  uint64_t captured() const
  {
    uint64_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_vocamor.root.root())) {
      if (entry.path().filename().string().rfind("capture", 0) == 0 && entry.is_regular_file())
        bytes += entry.file_size();
    }
    return bytes;
  }

  // The station is heard: the audio output goes on for `seconds` of 44.1 kHz stereo.
  ::testing::AssertionResult plays(double seconds)
  {
    const uint64_t target = captured() + uint64_t(seconds * 44100 * 4);
    if (waitFor([&] { return captured() >= target; })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the audio output stayed at " << captured() << " bytes";
  }

  // The log holds the UTF-8 text in Windows-1251.
  static bool logs(const std::string& log, const std::string& utf8)
  {
    return log.find(iconvRecode("UTF-8", "CP1251", utf8)) != std::string::npos;
  }

  cVocamorProcess m_vocamor;
  sCatalogue m_catalogue{m_vocamor};
  cFakeStationServer m_stations;
};

TEST_F(InetRadioE2e, StationsMovesCatalogueAnswersDescriptionAndStop)
{
  ASSERT_NO_FATAL_FAILURE(prepare());
  // The second station is unknown to the catalogue, the third has no stream of medium quality.
  m_catalogue.service.failPage(kByUid + "aac-fm-radioross", 404);
  sRadiostationXml mayak;
  mayak.title = "Радио Маяк";
  mayak.urlHi = "http://127.0.0.1:1/mayak";
  mayak.stationUid = "aac-fm-mayak";
  m_catalogue.service.serveOpdsPage(kByUid + "aac-fm-mayak", radiostationXml(mayak));
  ASSERT_NO_FATAL_FAILURE(startInSubfunction3());

  // The first station plays with the catalogue's addresses and the radio's own agent.
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_TRUE(says("text Радио ВОС"));
  ASSERT_TRUE(asked(1));
  ASSERT_TRUE(plays(1));
  EXPECT_EQ(m_stations.lastUserAgent(kLive), "varuriduduvivu405");

  // Play says where the radio is; a second Play within 5 s adds the description. (A key that
  // comes while the radio makes sure of the network is dropped, as the connect does with any
  // key that does not break it: Play is tried again until the radio answers.)
  ASSERT_TRUE(playAnswered());
  ASSERT_TRUE(says("text Радио ВОС"));
  ASSERT_TRUE(playAnswered());
  ASSERT_TRUE(m_vocamor.speaks({"text Радио ВОС", std::string("text ") + kVosDescr}, kLong));

  // Right: the catalogue does not know the station; it is said and the station stays listed.
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_TRUE(says("MSGID_NO_INET_STATION"));

  // A failed station stays silent until Play. Right: the next one is only named; Play finds
  // no stream of the quality even after asking the catalogue again.
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_TRUE(m_vocamor.speaks({"text Радио Маяк", "text 3 из 11"}, kLong));
  ASSERT_TRUE(playAnswered());
  ASSERT_TRUE(says("text Радио Маяк"));
  ASSERT_TRUE(says("MSGID_NOT_PROGRAMMED"));
  ASSERT_TRUE(m_vocamor.tap("left"));
  ASSERT_TRUE(says("MSGID_NO_INET_STATION"));
  ASSERT_TRUE(m_vocamor.tap("left"));
  ASSERT_TRUE(m_vocamor.speaks({"text Радио ВОС", "text 1 из 11"}, kLong));

  ASSERT_TRUE(playAnswered());
  ASSERT_TRUE(says("text Радио ВОС"));
  ASSERT_TRUE(asked(2));

  // A line-in plug wins over the station.
  ASSERT_EQ(m_vocamor.control.command("jack linein 1"), "OK");
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_TRUE(says("MSGID_LINEAR_IN"));
  ASSERT_EQ(m_vocamor.control.command("jack linein 0"), "OK");

  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_TRUE(says("MSGID_STOP"));
  ASSERT_NO_FATAL_FAILURE(switchOff(m_vocamor));

  EXPECT_EQ(m_vocamor.setting("fm_inet_idx"), "1");
  // The catalogue's answer replaced the stored station; the unknown one is still listed.
  EXPECT_EQ(m_vocamor.query("SELECT descr || '|' || medium FROM [inet_stations6] WHERE station_id = 'radio_vos'"),
            std::string(kVosDescr) + "|" + m_stations.url(kLive) + "\n");
  EXPECT_EQ(m_vocamor.query("SELECT ifnull(istation_deleted, 0) FROM [inet_stations6] "
                            "WHERE station_id = 'aac-fm-radioross'"),
            "0\n");
  const std::string log = m_vocamor.logText();
  EXPECT_TRUE(logs(log, "cInetRadio::_updateUrls: Изменилось описание станции 1 (radio_vos)"));
  EXPECT_TRUE(logs(log, "cInetRadio::_updateUrls: Изменилась ссылка на поток вещания станции 1 (radio_vos) "
                        "среднего качества: старая ссылка '', новая '" +
                            m_stations.url(kLive) + "'"));
  EXPECT_TRUE(logs(log, "cInetRadio::_updateUrls(639): ошибка, похоже, такая станция больше не существует, "
                        "2(aac-fm-radioross)"));
}

TEST_F(InetRadioE2e, TheBuiltInStationsAreAddedOnceAndARemovedOneStaysRemoved)
{
  ASSERT_NO_FATAL_FAILURE(prepare());
  // Every built-in station was stored and removed in an earlier run.
  std::string sql = "CREATE TABLE IF NOT EXISTS [inet_stations6] ([no] INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
                    "[station_id] CHAR(255) NOT NULL, [high] CHAR(255), [medium] CHAR(255), [low] CHAR(255), "
                    "[title] CHAR(255), [descr] TEXT, [user_agent] TEXT, [istation_deleted] TINYINT);";
  for (const char* id : kBuiltIn)
    sql += std::string("INSERT INTO [inet_stations6] (station_id, title, descr, istation_deleted) VALUES ('") + id +
           "', 't', 'd', 1);";
  ASSERT_TRUE(m_vocamor.runSql(sql));
  ASSERT_NO_FATAL_FAILURE(startInSubfunction3());
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_TRUE(says("MSGID_NO_STATIONS"));
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_TRUE(says("MSGID_NO_STATIONS"));
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_TRUE(says("MSGID_STOP"));
  ASSERT_NO_FATAL_FAILURE(switchOff(m_vocamor));
  EXPECT_EQ(m_vocamor.query("SELECT count(*) FROM [inet_stations6]"), "11\n");
  EXPECT_EQ(m_stations.requests(kLive), 0u);
}

class InetRadioKeepAliveE2e : public InetRadioE2e {
protected:
  InetRadioKeepAliveE2e() : InetRadioE2e(10) {}
};

// No network stored: Play says so at once, at the internet mode's pace, not at the next key.
TEST_F(InetRadioKeepAliveE2e, WithoutAStoredNetworkPlaySaysSo)
{
  ASSERT_TRUE(m_vocamor.startInAdvancedControl({{"play_mode", 2}, {"fm_subfunc", 3}}, "MSGID_MODE_FM"));
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_TRUE(m_vocamor.speaks({"text Радио ВОС", "MSGID_NO_NETWORKS"}, kLong));
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_TRUE(says("MSGID_STOP"));
  ASSERT_NO_FATAL_FAILURE(switchOff(m_vocamor));
  EXPECT_NE(m_vocamor.logText().find("cInetRadio::_start: no connection, exit"), std::string::npos);
}

TEST_F(InetRadioKeepAliveE2e, ADroppedStationIsReconnectedThenRetriedWhileItsServerRefuses)
{
  ASSERT_NO_FATAL_FAILURE(prepare());
  ASSERT_NO_FATAL_FAILURE(startInSubfunction3());
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_TRUE(asked(1));
  ASSERT_TRUE(plays(1));

  // A dropped connection: the keep-alive connects again.
  m_stations.dropConnections(kLive);
  ASSERT_TRUE(asked(2));
  ASSERT_TRUE(waitFor([this] {
    return m_vocamor.logText().find("cInetRadio::_keep_alive: channel transited to normal state after re-connect") !=
           std::string::npos;
  }));

  // Dropped while the server refuses: the first attempt, then one every 30 s.
  m_stations.refuse(kLive, true);
  m_stations.dropConnections(kLive);
  ASSERT_TRUE(asked(5));

  // Play tries once more and ends the retries: nothing is asked for through the next minute.
  // The press comes after the fifth attempt made sure of the network, so it is not dropped,
  // and it is pressed once: a busy machine may answer it late, and a second press would be a
  // second attempt.
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_TRUE(says("MSGID_INTERNET_STATIONS"));
  const std::optional<std::time_t> answered = m_vocamor.boardSeconds();
  ASSERT_TRUE(answered.has_value());
  ASSERT_TRUE(asked(6));
  // A minute of the program's clock, in which two retries would have come.
  ASSERT_NO_FATAL_FAILURE(waitProgramTime(m_vocamor, *answered, 61000));
  EXPECT_EQ(m_stations.requests(kLive), 6u);

  // The server is back: Play, pressed while the radio waits for keys, plays again.
  m_stations.refuse(kLive, false);
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_TRUE(says("MSGID_INTERNET_STATIONS"));
  ASSERT_TRUE(asked(7));
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_TRUE(says("MSGID_STOP"));
  ASSERT_NO_FATAL_FAILURE(switchOff(m_vocamor));

  const std::string log = m_vocamor.logText();
  const size_t stopped = log.find("cInetRadio::_keep_alive: channel stopped. First reconnect in 3 seconds.");
  const size_t stalled = log.find("cInetRadio::_keep_alive: channel stalled. First reconnect in 3 seconds.");
  EXPECT_TRUE(stopped != std::string::npos || stalled != std::string::npos);
}

}  // namespace
