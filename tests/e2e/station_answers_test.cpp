// Stations as real servers answer, in the running program: an old streaming server's
// "ICY 200 OK" station is heard, a station address that is its PLS or M3U playlist plays the
// first stream the playlist names (the second is never asked for), and a station with nothing
// to play at its address is said to be unreachable while the mode stays where it was: from the
// catalogue's station entries of the internet mode, and from the internet stations of the
// radio mode.
#include "tests/e2e/captured_tone.h"
#include "tests/e2e/internet_mode_steps.h"

#include "testsupport/cFakeStationServer.h"
#include "testsupport/radiostation_xml.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace station_answers_e2e {
namespace {

using namespace internet_steps;

constexpr unsigned kAnswersScale = 10;
constexpr int kIcyHz = 660;
constexpr int kFirstHz = 880;
constexpr int kSecondHz = 1320;
constexpr int kM3uHz = 990;
const char kStationLinkType[] = "application/vnd.quorvane.kvra.internet_radiostation";
const std::string kRadioByUid = "/opds/internet_radiostation_by_uid/";

class StationAnswersE2e : public ::testing::Test {
protected:
  StationAnswersE2e()
  {
    m_vocamor.setTimeScale(kAnswersScale);
    m_vocamor.setEnvironment("VOCAMOR_AUDIO", "capture:" + m_capture);
  }

  // The stations: an ICY one, two web ones named by a PLS address (first and second), one
  // named by an M3U address.
  void addStations()
  {
    ASSERT_TRUE(m_stations.addIcyStation("/icy", cFakeStationServer::eMp3, 2, kIcyHz));
    ASSERT_TRUE(m_stations.addStation("/first.mp3", cFakeStationServer::eMp3, 2, kFirstHz));
    ASSERT_TRUE(m_stations.addStation("/second.mp3", cFakeStationServer::eMp3, 2, kSecondHz));
    ASSERT_TRUE(m_stations.addStation("/third.mp3", cFakeStationServer::eMp3, 2, kM3uHz));
    m_stations.addPlaylist("/listen.pls", cFakeStationServer::ePls,
                           {m_stations.url("/first.mp3"), m_stations.url("/second.mp3")});
    m_stations.addPlaylist("/listen.m3u", cFakeStationServer::eM3u, {m_stations.url("/third.mp3")});
    // A playlist address whose only stream is the old server's.
    m_stations.addPlaylist("/icy.pls", cFakeStationServer::ePls, {m_stations.url("/icy")});
  }

  static std::string stationXml(const std::string& uid, const std::string& title, const std::string& stream)
  {
    sRadiostationXml station;
    station.title = title;
    station.urlHi = station.urlMed = station.urlLo = stream;
    station.stationUid = uid;
    return radiostationXml(station);
  }

  // The tone of `hz` was played for a second at least.
  ::testing::AssertionResult heard(int hz)
  {
    if (m_tone.heard(hz, 1.0)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the tone of " << hz << " Hz was not heard";
  }

  // Taps `key` until `text` is said: the radio drops a key that comes while it still answers
  // the one before, up to the end of its network work.
  bool keyAnswered(const std::string& key, const std::string& text)
  {
    for (int attempt = 0; attempt < 20; ++attempt) {
      if (!m_vocamor.tap(key)) return false;
      if (!m_vocamor.spoken(text, std::chrono::seconds(3)).empty()) return true;
    }
    return false;
  }

  // Play on the catalogue entry `title`: it plays `path`'s tone until Up stops it; the offer to
  // keep it is declined.
  void playEntry(const std::string& title, const std::string& path, int hz)
  {
    const size_t before = m_stations.requests(path);
    ASSERT_TRUE(m_vocamor.tap("play"));
    ASSERT_TRUE(m_vocamor.speaks({"text " + title, "MSGID_SHELVE_PRE"}, kLong));
    ASSERT_TRUE(heard(hz)) << title;
    EXPECT_EQ(m_stations.requests(path), before + 1) << title;
    ASSERT_TRUE(m_vocamor.tap("up"));
    ASSERT_TRUE(says(m_vocamor, "MSGID_INET_STATION_ADD_HINT"));
    ASSERT_TRUE(m_vocamor.tap("down"));
    ASSERT_TRUE(says(m_vocamor, "MSGID_CANCELLED"));
  }

  cVocamorProcess m_vocamor;
  const std::string m_capture = m_vocamor.root.hostPath("/capture.wav");
  cCapturedTone m_tone{m_capture};
  sCatalogue m_catalogue{m_vocamor};
  cFakeStationServer m_stations{kAnswersScale};
};

TEST_F(StationAnswersE2e, CatalogueEntriesPlayIcyAndPlaylistStationsAndSayAnUnreachableOne)
{
  ASSERT_NO_FATAL_FAILURE(addStations());
  cFakeCatalogService& service = m_catalogue.service;
  service.serveOpdsPage("/opds/station/icy", stationXml("icy", "Старый сервер", m_stations.url("/icy")));
  service.serveOpdsPage("/opds/station/pls", stationXml("pls", "Радио по списку", m_stations.url("/listen.pls")));
  service.serveOpdsPage("/opds/station/m3u", stationXml("m3u", "Радио по плейлисту", m_stations.url("/listen.m3u")));
  service.serveOpdsPage("/opds/station/gone", stationXml("gone", "Пропавшее радио", m_stations.url("/gone.mp3")));
  service.serveOpdsFeed("/opds/", {{
                                      {"Старый сервер", {}, {{kStationLinkType, "station/icy", ""}}},
                                      {"Радио по списку", {}, {{kStationLinkType, "station/pls", ""}}},
                                      {"Радио по плейлисту", {}, {{kStationLinkType, "station/m3u", ""}}},
                                      {"Пропавшее радио", {}, {{kStationLinkType, "station/gone", ""}}},
                                  }});
  ASSERT_NO_FATAL_FAILURE(startInInternetMode(m_vocamor, m_catalogue));
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_TRUE(says(m_vocamor, "text Старый сервер элемент 1 из"));

  ASSERT_NO_FATAL_FAILURE(playEntry("Старый сервер", "/icy", kIcyHz));
  ASSERT_TRUE(keyThenSays(m_vocamor, "down", "Радио по списку элемент 2 из"));
  ASSERT_NO_FATAL_FAILURE(playEntry("Радио по списку", "/first.mp3", kFirstHz));
  EXPECT_EQ(m_stations.requests("/second.mp3"), 0u);
  ASSERT_TRUE(keyThenSays(m_vocamor, "down", "Радио по плейлисту элемент 3 из"));
  ASSERT_NO_FATAL_FAILURE(playEntry("Радио по плейлисту", "/third.mp3", kM3uHz));

  // Nothing to play at the address: said, the offer follows, and the list stays.
  ASSERT_TRUE(keyThenSays(m_vocamor, "down", "Пропавшее радио элемент 4 из"));
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_TRUE(m_vocamor.speaks({"text Пропавшее радио", "MSGID_NO_INET_STATION", "MSGID_INET_STATION_ADD_HINT"},
                               kLong));
  ASSERT_TRUE(m_vocamor.tap("down"));
  ASSERT_TRUE(says(m_vocamor, "MSGID_CANCELLED"));
  ASSERT_TRUE(keyThenSays(m_vocamor, "up", "Радио по плейлисту элемент 3 из"));
  EXPECT_LT(m_tone.longest(kSecondHz), 1.0);
  EXPECT_EQ(m_stations.requests("/second.mp3"), 0u);

  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_TRUE(says(m_vocamor, "MSGID_STOP"));
  ASSERT_NO_FATAL_FAILURE(switchOff(m_vocamor));
  // The log names the stream the playlist led to, and the address that gave nothing.
  const std::string log = m_vocamor.logText();
  EXPECT_NE(log.find("the playlist of '" + m_stations.url("/listen.pls") + "' names the stream '" +
                     m_stations.url("/first.mp3") + "'"),
            std::string::npos);
  EXPECT_NE(log.find("no answer to play from '" + m_stations.url("/gone.mp3") + "'"), std::string::npos);
}

TEST_F(StationAnswersE2e, TheRadiosInternetStationPlaysItsPlaylistOfAnIcyStreamAndSaysAnUnreachableOne)
{
  ASSERT_NO_FATAL_FAILURE(addStations());
  ASSERT_TRUE(m_catalogue.ca.ok());
  ASSERT_TRUE(m_catalogue.secure.running());
  // The first two built-in stations, as the catalogue gives their addresses.
  m_catalogue.service.serveOpdsPage(kRadioByUid + "radio_vos",
                                    stationXml("radio_vos", "Радио ВОС", m_stations.url("/icy.pls")));
  m_catalogue.service.serveOpdsPage(kRadioByUid + "aac-fm-radioross",
                                    stationXml("aac-fm-radioross", "Радио России", m_stations.url("/gone.mp3")));
  setCatalogBase(m_vocamor, m_catalogue.service.catalogBase());
  m_vocamor.setEnvironment("VOCAMOR_CA_FILE", m_catalogue.ca.caFile());
  m_vocamor.root.writeFile("/Internal Card/RUNTIME/loglevel.txt", "4");
  ASSERT_TRUE(storeHomeNetwork(m_vocamor));
  ASSERT_TRUE(m_vocamor.startInAdvancedControl({{"play_mode", 2}, {"fm_subfunc", 3}}, "MSGID_MODE_FM"));
  ASSERT_NO_FATAL_FAILURE(showWifi(m_vocamor));

  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_TRUE(says(m_vocamor, "text Радио ВОС"));
  ASSERT_TRUE(heard(kIcyHz));
  EXPECT_EQ(m_stations.requests("/icy.pls"), 1u);
  EXPECT_EQ(m_stations.requests("/icy"), 1u);

  // The next station gives nothing to play: said so, and the radio stays with its stations.
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_TRUE(m_vocamor.speaks({"text Радио России", "text 2 из 11"}, kLong));
  ASSERT_TRUE(says(m_vocamor, "MSGID_NO_INET_STATION"));
  EXPECT_GE(m_stations.http().count("GET", "/gone.mp3"), 1u);
  ASSERT_TRUE(keyAnswered("left", "text Радио ВОС"));
  ASSERT_TRUE(says(m_vocamor, "text 1 из 11"));

  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_TRUE(says(m_vocamor, "MSGID_STOP"));
  ASSERT_NO_FATAL_FAILURE(switchOff(m_vocamor));
}

}  // namespace
}  // namespace station_answers_e2e
