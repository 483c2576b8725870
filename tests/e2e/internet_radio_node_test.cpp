// Station entries of the catalogue in the running program: Play on an internet station says its
// title and plays the fake station while it streams (the tone reaches the audio output), any
// key stops it and the station can be kept among the favourites, once (one the user deleted
// there comes back as the last); the context menu reads
// the description, or says that a broken document has none; an FM entry says its frequency.
#include "tests/e2e/captured_tone.h"
#include "tests/e2e/internet_mode_steps.h"

#include "testsupport/cFakeStationServer.h"
#include "testsupport/radiostation_xml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace internet_steps;

constexpr unsigned kRadioNodeScale = 10;
constexpr int kRadioNodeToneHz = 880;
const char kStationType[] = "application/vnd.quorvane.kvra.internet_radiostation";
const char kFmType[] = "application/vnd.quorvane.kvra.fm_radiostation";
const char kNodeLive[] = "/live.mp3";
const char kAgent[] = "KvraTestPlayer/1.0";
const char kDescription[] = "Музыка и новости круглые сутки.";

class InternetRadioNodeE2e : public ::testing::Test {
protected:
  InternetRadioNodeE2e()
  {
    m_vocamor.setTimeScale(kRadioNodeScale);
    m_vocamor.setEnvironment("VOCAMOR_AUDIO", "capture:" + m_capture);
  }

  void start()
  {
    ASSERT_TRUE(m_stations.addStation(kNodeLive, cFakeStationServer::eMp3, 2, kRadioNodeToneHz));
    cFakeCatalogService& service = m_catalogue.service;
    sRadiostationXml station;
    station.title = "Тестовое радио";
    station.desc = kDescription;
    station.urlHi = m_stations.url("/hi.mp3");
    station.urlMed = m_stations.url(kNodeLive);
    station.urlLo = m_stations.url("/lo.mp3");
    station.stationUid = "test_radio";
    station.userAgent = kAgent;
    service.serveOpdsPage("/opds/station/test", radiostationXml(station));
    service.serveOpdsPage("/opds/station/broken", "<internet_radiostation><title>Битая</tit");
    service.serveOpdsPage("/opds/fm/1", fmRadiostationXml("10170"));
    service.serveOpdsFeed("/opds/", {{
                                         {"Тестовое радио", {}, {{kStationType, "station/test", ""}}},
                                         {"Битая станция", {}, {{kStationType, "station/broken", ""}}},
                                         {"Радио на волне", {}, {{kFmType, "fm/1", ""}}},
                                     }});
    ASSERT_NO_FATAL_FAILURE(startInInternetMode(m_vocamor, m_catalogue));
    ASSERT_TRUE(m_vocamor.tap("play"));
    ASSERT_TRUE(says(m_vocamor, "text Тестовое радио элемент 1 из 4"));
  }

  // Play on the station: its title, the prompt, and the stream asked for with the agent and heard.
  void playUntilHeard(size_t requestsBefore)
  {
    ASSERT_TRUE(m_vocamor.tap("play"));
    ASSERT_TRUE(m_vocamor.speaks({"text Тестовое радио", "MSGID_SHELVE_PRE"}, kLong));
    ASSERT_TRUE(waitFor([&] { return m_stations.requests(kNodeLive) > requestsBefore; }));
    EXPECT_EQ(m_stations.lastUserAgent(kNodeLive), kAgent);
    // The stream never ends, so what plays came while it downloads.
    EXPECT_TRUE(cCapturedTone(m_capture).heard(kRadioNodeToneHz, 1.0))
        << "the station's tone was not played";
  }

  static bool waitFor(const std::function<bool()>& condition)
  {
    const auto deadline = std::chrono::steady_clock::now() + kLong;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
  }

  cVocamorProcess m_vocamor;
  const std::string m_capture = m_vocamor.root.hostPath("/capture.wav");
  sCatalogue m_catalogue{m_vocamor};
  cFakeStationServer m_stations{kRadioNodeScale};
};

TEST_F(InternetRadioNodeE2e, PlaysTheStationWhileItStreamsAndKeepsItOnce)
{
  // The user kept this station once and deleted it from the favourites later.
  ASSERT_TRUE(m_vocamor.runSql(
      "CREATE TABLE IF NOT EXISTS [inet_stations6] ([no] INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
      "[station_id] CHAR(255) NOT NULL, [high] CHAR(255), [medium] CHAR(255), [low] CHAR(255), [title] CHAR(255), "
      "[descr] TEXT, [user_agent] TEXT, [istation_deleted] TINYINT);"
      "INSERT INTO inet_stations6 (station_id, medium, title, istation_deleted) VALUES "
      "('test_radio', 'http://old.example/', 'Old', 1), ('first', 'http://a/', 'A', 0), "
      "('second', 'http://b/', 'B', NULL);"));
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(playUntilHeard(0));
  ASSERT_TRUE(m_vocamor.tap("up"));
  ASSERT_TRUE(says(m_vocamor, "MSGID_INET_STATION_ADD_HINT"));
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_TRUE(says(m_vocamor, "MSGID_APPENDED"));
  EXPECT_EQ(m_vocamor.query("SELECT station_id || '|' || title || '|' || medium || '|' || ifnull(user_agent, '') "
                            "FROM inet_stations6 WHERE ifnull(istation_deleted, 0) = 0 ORDER BY no;"),
            "first|A|http://a/|\nsecond|B|http://b/|\ntest_radio|Тестовое радио|" + m_stations.url(kNodeLive) + "|" +
                kAgent + "\n");

  // Kept already: nothing is asked the second time.
  ASSERT_NO_FATAL_FAILURE(playUntilHeard(1));
  ASSERT_TRUE(m_vocamor.tap("down"));
  ASSERT_TRUE(says(m_vocamor, "MSGID_INET_STATION_ALREADY"));
  EXPECT_EQ(m_stations.requests("/hi.mp3") + m_stations.requests("/lo.mp3"), 0u);

  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_TRUE(says(m_vocamor, "MSGID_STOP"));
  ASSERT_NO_FATAL_FAILURE(switchOff(m_vocamor));
  const std::string log = m_vocamor.logText();
  // The start-up is traced step by step, each line led by the function and its source line.
  EXPECT_TRUE(std::regex_search(log, std::regex("InternetRadiostationNode::execute\\(\\d+\\): IRNODE_DIAG created "
                                                "stream=[1-9]\\d* ticks=\\d+ thread=\\d+ err=-?\\d+\\r?\n")));
}

TEST_F(InternetRadioNodeE2e, ContextMenuReadsTheAnnotationAndFmEntrySaysItsFrequency)
{
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(m_vocamor.tap("function+jumprepeat"));
  ASSERT_TRUE(says(m_vocamor, "MSGID_BOOK_ANNOTATION"));
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_TRUE(says(m_vocamor, "text Музыка и новости круглые сутки"));
  // Read to its end, the annotation closes the menu by itself (a Stop pressed after that would
  // leave the list as well).
  ASSERT_TRUE(says(m_vocamor, "MSGID_EXIT_MENU"));
  ASSERT_TRUE(says(m_vocamor, "text Тестовое радио"));

  ASSERT_TRUE(keyThenSays(m_vocamor, "down", "Битая станция элемент 2 из 4"));
  ASSERT_TRUE(m_vocamor.tap("function+jumprepeat"));
  ASSERT_TRUE(says(m_vocamor, "MSGID_BOOK_ANNOTATION"));
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_TRUE(says(m_vocamor, "text Аннотация недоступна"));
  ASSERT_TRUE(says(m_vocamor, "MSGID_EXIT_MENU"));
  ASSERT_TRUE(says(m_vocamor, "text Битая станция"));

  ASSERT_TRUE(keyThenSays(m_vocamor, "down", "Радио на волне элемент 3 из 4"));
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_TRUE(m_vocamor.speaks({"MSGID_100", "MSGID_1", "MSGID_RUS_I_LETTER", "MSGID_70", "MSGID_HUNDREDTHS2",
                                "MSGID_MHZ1"},
                               kLong));
  EXPECT_EQ(m_stations.requests(kNodeLive), 0u);
}

}  // namespace
