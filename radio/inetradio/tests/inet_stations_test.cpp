// The built-in stations, the current station, the catalogue's addresses, quality and removal.
#include "radio/inetradio/tests/inet_fixture.h"

#include "radio/fmplayer/inet_radio_link.h"

#include <vector>

namespace inet_test {
namespace {

// Checks the station table and what the radio does with it, mostly without playing a stream.
// Stations are put into the table, one is made current, and then loading, refreshing from the
// catalogue, choosing a quality or removing is called directly. The results are read back from the
// table, the settings, the radio's fields, the log and the spoken phrases. A station's number is
// its place in the table, while its id is what the catalogue is asked for, so many cases check
// both.
class InetStations : public cInetTest {};

TEST_F(InetStations, TheElevenBuiltInStationsAreAddedOnceWithTheirTexts)
{
  radio().addDefaultStations();
  radio()._defaultsAdded = 0;  // as in the next run: the table keeps them once
  radio().addDefaultStations();
  std::vector<InetStationRecord> list;
  // Still eleven after two passes: stations already in the table are not added a second time.
  ASSERT_EQ(stations().getFullList(list), 11);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"radio_vos", "Радио ВОС"},         {"aac-fm-radioross", "Радио России"}, {"aac-fm-mayak", "Радио Маяк"},
      {"aac-fm-vesti", "Вести FM"},       {"rcult", "Культура"},                {"radio_STAR", "Звезда"},
      {"aac-fm-rusradio", "Русское радио"}, {"aac-fm-retro", "Ретро эф эм"},  {"aac-fm-classic", "Радио классик"},
      {"aac-fm-montecarlo", "Монтэ Карло"}, {"RUN_SYS", "РАНСИС"}};
  // Station numbers count from 1 and the vector from 0, hence number - 1 below.
  for (size_t number = 1; number <= expected.size(); ++number) {
    std::string id, title, descr, high, medium, low, agent;
    ASSERT_EQ(stations().read_InternetStationByNumber(int(number), id, title, descr, high, medium, low, agent),
              int(number));
    EXPECT_EQ(id, expected[number - 1].first);
    EXPECT_EQ(title, expected[number - 1].second);
    if (id == "radio_vos") {
      EXPECT_EQ(descr, "Радио Всероссийского общества слепых (ВОС) является российской социальной "
                       "интернет-радиостанцией. Официа");
      // The size is in bytes and the text ends inside a word: 91 Cyrillic letters of two bytes
      // each and 13 ASCII characters make 195.
      EXPECT_EQ(descr.size(), 195u);
    } else {
      EXPECT_EQ(descr, title);
    }
    // The built-in stations come without addresses, so the catalogue has to supply one before any
    // of them can play.
    EXPECT_TRUE(high.empty() && medium.empty() && low.empty()) << id;
  }
}

TEST_F(InetStations, TheCurrentStationFallsBackToTheFirstAndTheQualityIsLimited)
{
  radio().addDefaultStations();
  // This is station 3. Removal does not renumber the rest, so index 4 still finds station 4 in the
  // first row below.
  stations().remove_InternetStation("aac-fm-mayak");
  // Index 3 is removed, 0 is below the first number and 99 is past the last, so all three fall
  // back to 1. Quality is held within 0 to 2: 7 becomes 2 and -3 becomes 0.
  const struct {
    int index;
    int quality;
    int number;
    int limitedQuality;
  } rows[] = {{4, 0, 4, 0}, {3, 2, 1, 2}, {0, 7, 1, 2}, {99, -3, 1, 0}};
  for (const auto& row : rows) {
    settings().setInt("fm_inet_idx", row.index, false);
    settings().setInt("stream_quality", row.quality, false);
    radio().loadCurrentStation();
    EXPECT_EQ(radio()._number, row.number) << row.index;
    EXPECT_EQ(radio()._quality, row.limitedQuality) << row.quality;
  }
  radio()._number = 5;
  radio().storeIndex();
  EXPECT_EQ(settings().getInt("fm_inet_idx", 0), 5);
  // Zero means no station, and storing it must not overwrite the saved index, which stays 5.
  radio()._number = 0;
  radio().storeIndex();
  EXPECT_EQ(settings().getInt("fm_inet_idx", 0), 5);
}

TEST_F(InetStations, ChangedAddressesAreLoggedAndStored)
{
  homeNetwork();
  const int number = station("st1", {"Станция", "Описание", "", "", "", "st1", ""});
  ASSERT_NE(number, 0);
  select(number);
  // The page is replaced after the station is selected, so the radio still holds the old texts and
  // each field differs from the answer.
  m_service->serveOpdsPage(std::string(kStationPath) + "st1",
                           radiostationXml({"Новая станция", "Новое описание", "http://h/hi", "http://h/med",
                                            "http://h/lo", "st1", "Agent/2"}));
  ASSERT_TRUE(radio()._updateUrls(true));
  for (const char* line :
       {"cInetRadio::_updateUrls: Изменилось название станции 1 (st1): старое 'Станция', новое 'Новая станция'",
        "cInetRadio::_updateUrls: Изменилась ссылка на поток вещания станции 1 (st1) низкого качества: старая "
        "ссылка '', новая 'http://h/lo'",
        "cInetRadio::_updateUrls: Изменилась ссылка на поток вещания станции 1 (st1) среднего качества: старая "
        "ссылка '', новая 'http://h/med'",
        "cInetRadio::_updateUrls: Изменилась ссылка на поток вещания станции 1 (st1) высокого качества: старая "
        "ссылка '', новая 'http://h/hi'",
        "cInetRadio::_updateUrls: Изменилось описание станции 1 (st1)", "cInetRadio::_updateUrls: Изменился user_agent (Agent/2)"})
    EXPECT_TRUE(m_log.contains(logged(line))) << line;
  std::string id, title, descr, high, medium, low, agent;
  ASSERT_EQ(stations().read_InternetStationByNumber(number, id, title, descr, high, medium, low, agent), number);
  EXPECT_EQ(title, "Новая станция");
  EXPECT_EQ(descr, "Новое описание");
  // Joining the four fields lets one comparison also catch addresses stored under the wrong
  // quality.
  EXPECT_EQ(high + " " + medium + " " + low + " " + agent, "http://h/hi http://h/med http://h/lo Agent/2");
  EXPECT_EQ(radio()._urlMedium, "http://h/med");
  EXPECT_EQ(radio()._title, "Новая станция");
  EXPECT_EQ(m_service->pageRequests(std::string(kStationPath) + "st1"), 1u);

  // The same answer again changes nothing and logs no change.
  m_log.clear();
  ASSERT_TRUE(radio()._updateUrls(true));
  EXPECT_FALSE(m_log.contains(logged("Изменил")));
}

TEST_F(InetStations, TheStationIdIsEscapedInThePath)
{
  homeNetwork();
  // Unescaped, the id would end the path and start a query.
  const std::string id = "one?two=3&x=/../4";
  const int number = station(id, {"Станция", "", "", "http://h/med", "", id, ""});
  select(number);
  ASSERT_TRUE(radio()._updateUrls(true));
  EXPECT_EQ(m_service->pageRequests(std::string(kStationPath) + id), 1u);
  // An id sent as it is would be cut at the question mark and counted under "one"; zero requests
  // there rule that out.
  EXPECT_EQ(m_service->pageRequests(std::string(kStationPath) + "one"), 0u);
  EXPECT_EQ(radio()._urlMedium, "http://h/med");
}

TEST_F(InetStations, AnUnknownStationOrNoAnswerKeepsTheStation)
{
  homeNetwork();
  const int number = station("gone", {"Станция", "", "", "http://h/med", "", "gone", ""});
  select(number);
  // Status 404 means the catalogue answered and does not know the station, which is spoken
  // differently from the 500 below. In both cases the table entry stays, so a passing error cannot
  // lose a station.
  m_service->failPage(std::string(kStationPath) + "gone", 404);
  EXPECT_FALSE(radio()._updateUrls(true));
  EXPECT_EQ(heardUntil("NO_INET_STATION").back(), "NO_INET_STATION");
  EXPECT_TRUE(m_log.contains(logged("cInetRadio::_updateUrls(639): ошибка, похоже, такая станция больше не "
                                    "существует, 1(gone)")));
  EXPECT_TRUE(stations().is_already_appended_InternetStation("gone"));

  m_service->failPage(std::string(kStationPath) + "gone", 500);
  EXPECT_FALSE(radio()._updateUrls(true));
  EXPECT_EQ(heardUntil("NO_CONNECTION").back(), "NO_CONNECTION");
  EXPECT_TRUE(m_log.contains("HttpStatusCode = 500"));
  EXPECT_TRUE(m_log.contains(logged("cInetRadio::_updateUrls(632): ошибка обновления ссылок на поток вещания "
                                    "станции 1(gone)")));
  EXPECT_TRUE(stations().is_already_appended_InternetStation("gone"));

  // Locally removed: said so, and navigation mode.
  stations().remove_InternetStation("gone");
  EXPECT_FALSE(radio()._updateUrls(true));
  EXPECT_EQ(heardUntil("STATION_REMOVED").back(), "STATION_REMOVED");
  EXPECT_EQ(radio()._navMode, 1);
}

TEST_F(InetStations, QualityPicksTheAddressAndRefreshesAMissingOne)
{
  homeNetwork();
  const int number = station("q", {"Станция", "", "http://h/hi", "http://h/med", "", "q", ""});
  select(number);
  // Quality 2 is high, 1 medium and 0 low. The low address is empty even in the catalogue, yet
  // selecting it succeeds with an empty address. An unknown 7 gives medium here, unlike loading
  // from the settings, where it is limited to 2.
  const struct {
    int quality;
    bool result;
    const char* url;
  } rows[] = {{2, true, "http://h/hi"}, {1, true, "http://h/med"}, {0, true, ""}, {7, true, "http://h/med"}};
  for (const auto& row : rows) {
    EXPECT_EQ(radio().selectQuality(row.quality), row.result) << row.quality;
    EXPECT_EQ(radio()._url, row.url) << row.quality;
  }
  EXPECT_EQ(settings().getInt("fm_inet_idx", 0), number);

  // The link's quality speaks what the radio holds.
  const sInetRadioLink link = inet_radio_link().get();
  // The value 5 has no phrase and is answered by the signal.
  for (int quality : {0, 1, 2, 5}) link.sayQuality(quality);
  EXPECT_EQ(heardUntil("signal 4"), (Ids{"STREAM_LOW", "STREAM_MEDUIM", "STREAM_HIGH", "signal 4"}));
  // Still 1, as the last row with 7 left it: speaking other qualities does not select them.
  EXPECT_EQ(link.quality(), 1);
  EXPECT_EQ(link.stationIndex(), number);
}

TEST_F(InetStations, RemovalAsksAndMarksTheStationDeleted)
{
  homeNetwork();
  const int first = station("one", {"Первая", "", "", "http://h/1", "", "one", ""});
  station("two", {"Вторая", "", "", "http://h/2", "", "two", ""});
  select(first);
  // Declined: nothing removed.
  auto declined = std::async(std::launch::async, [] { return radio().removeStation(); });
  EXPECT_EQ(heardUntil("CONFIRM_PLEASE"), (Ids{"WILLBE", "silence", "STATION_REMOVE", "INTERNET_STATIONS",
                                               "text:Первая", "CONFIRM_PLEASE"}));
  key(KBD_BIT_STOP);
  EXPECT_FALSE(declined.get());
  EXPECT_TRUE(stations().is_already_appended_InternetStation("one"));

  auto confirmed = std::async(std::launch::async, [] { return radio().removeStation(); });
  // Only the waiting matters here: a key pressed before the question could be lost, and get()
  // would then block.
  heardUntil("CONFIRM_PLEASE");
  key(KBD_BIT_PLAY);
  EXPECT_TRUE(confirmed.get());
  EXPECT_EQ(heardUntil("STATION_REMOVED").back(), "STATION_REMOVED");
  EXPECT_FALSE(stations().is_already_appended_InternetStation("one"));

  // The next move finds the station gone.
  radio()._navMode = 1;
  // A step of 0 asks for the current station. It has been removed, so the radio goes on to the
  // next one that is left.
  EXPECT_TRUE(radio().goNextStation(0));
  EXPECT_EQ(radio()._station_id, "two");
}

}  // namespace
}  // namespace inet_test
