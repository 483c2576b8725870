// Starting a station, the play loop's keys, and the keep-alive's reconnects.
#include "radio/inetradio/tests/inet_fixture.h"

#include "internet/webhelpers/bass_curl_stream.h"
#include "platform/bass/bass.h"
#include "platform/clock/clock.h"

namespace inet_test {
namespace {

// Drives the radio's start, its play loop and its keep-alive against local servers, and judges
// them by phrases spoken, log lines, request counts and the radio's own fields. InetStart calls
// _start directly, InetKeepAlive steps _keep_alive by hand, and InetPlayKeys runs the loop beside
// the test and presses keys. These paths share _navMode, _state, _stateSince and _stream, so a
// case sets or waits for the state its next step relies on. Keys are timed with care, because a
// connect in progress swallows them.
class InetStart : public cInetTest {};

TEST_F(InetStart, RefusalsSayWhyAndLeaveNavigationMode)
{
  // No station at all.
  EXPECT_FALSE(radio()._start());
  // Comparing the last phrase shows that it was reached; whatever was spoken before it is left
  // unchecked here.
  EXPECT_EQ(heardUntil("NO_STATIONS").back(), "NO_STATIONS");

  homeNetwork();
  const int number = station("s", {"Станция", "", "", "", "", "s", ""});
  select(number);

  // Navigation mode: nothing is asked or played.
  radio()._navMode = 1;
  // A start in navigation mode returns true although nothing plays, so the result alone proves
  // little; the log line and the page count of zero carry the check.
  EXPECT_TRUE(radio()._start());
  EXPECT_TRUE(m_log.contains("cInetRadio::_start: nav mode, exit"));
  EXPECT_EQ(m_service->pageRequests(std::string(kStationPath) + "s"), 0u);

  // A line-in plug wins.
  radio()._navMode = 0;
  // With _navMode back at 0 the start gets as far as the plug. It again returns true, but it
  // switches navigation mode on, which is why the next part has to reset the flag as well as the
  // plug.
  lineInPlugged() = true;
  EXPECT_TRUE(radio()._start());
  EXPECT_EQ(heardUntil("LINEAR_IN").back(), "LINEAR_IN");
  EXPECT_EQ(radio()._navMode, 1);
  lineInPlugged() = false;

  // No address for the quality even after the catalogue was asked.
  radio()._navMode = 0;
  // The station was stored with three empty addresses and its catalogue page has none either, so
  // asking the catalogue cannot help and the start fails.
  EXPECT_FALSE(radio()._start());
  EXPECT_EQ(heardUntil("NOT_PROGRAMMED").back(), "NOT_PROGRAMMED");
  EXPECT_EQ(radio()._navMode, 1);
  EXPECT_EQ(radio()._stream, 0u);
  // At least one request proves that the catalogue was asked before giving up; the exact number is
  // left open.
  EXPECT_GE(m_service->pageRequests(std::string(kStationPath) + "s"), 1u);
}

TEST_F(InetStart, WithoutANetworkTheStationStaysSilent)
{
  // The station has a medium address and homeNetwork() is not called, so the start has to fail on
  // the connection and not on a lacking address.
  const int number = station("s", {"Станция", "", "", "http://127.0.0.1:1/x", "", "s", ""});
  select(number);
  EXPECT_FALSE(radio()._start());
  EXPECT_TRUE(m_log.contains("cInetRadio::_start: no connection, exit"));
  EXPECT_EQ(radio()._navMode, 1);
  // A failed start must take back whatever connector context it pushed; an entry left here would
  // outlive the attempt.
  EXPECT_EQ(WiFiConnectorContextStack::getInstance().depth(), 0u);
}

TEST_F(InetStart, StreamsThatCannotBePlayedLeaveNothingBehind)
{
  homeNetwork();
  // The page is served successfully and has a body, so this row fails on the content and not on
  // the transfer.
  m_plain.serve("/page.html", std::string(4000, 'x'), "text/html");
  const struct {
    const char* name;
    std::string url;
    const char* said;
  } rows[] = {// BASS finds no audio in what came.
              {"not audio", m_plain.url("/page.html"), "BAD_CONTENT"},
              // Nothing to play at the address (refused, an error page, an address the web
              // client cannot even begin with): the station is unreachable.
              {"refused", "http://127.0.0.1:" + std::to_string(webhelpers_test::refusingPort()) + "/live",
               "NO_INET_STATION"},
              {"missing", m_plain.url("/nothing.mp3"), "NO_INET_STATION"},
              {"unusable address", "http://exa mple.invalid/live", "NO_INET_STATION"},
              {"device path", "/Internal Card/RUNTIME/books2.db", "BAD_URL"}};
  for (const auto& row : rows) {
    // An empty table for each row keeps stations of earlier rows from being found or selected.
    stations().remove_All();
    const int number = station(row.name, {"Станция", "", "", row.url, "", row.name, ""});
    select(number);
    // Each failed start leaves _navMode at 1. Without this reset the next row would take the
    // navigation mode exit, return true and never try its address.
    radio()._navMode = 0;
    EXPECT_FALSE(radio()._start()) << row.name;
    EXPECT_EQ(heardUntil(row.said).back(), row.said) << row.name;
    EXPECT_EQ(radio()._stream, 0u) << row.name;
    EXPECT_EQ(radio()._navMode, 1) << row.name;
    EXPECT_EQ(radio()._state, eInetIdle) << row.name;
    // The download may end a little after _start returns, so the count of live streams is waited
    // for instead of read once.
    EXPECT_TRUE(scripted_wait_until([] { return bassCurlStreamsAlive() == 0; })) << row.name;
    EXPECT_EQ(WiFiConnectorContextStack::getInstance().depth(), 0u) << row.name;
  }
}

TEST_F(InetStart, AStationPlaysWithItsAgentAndResumesAfterAPause)
{
  homeNetwork();
  const std::string url = liveStation();
  select(station("live", {"Станция", "", "", url, "", "live", "Agent/7"}));
  ASSERT_TRUE(radio()._start());
  ASSERT_NE(radio()._stream, 0u);
  EXPECT_EQ(radio()._state, eInetNormal);
  // A successful start means the stream exists, not that sound already runs, so the playing state
  // is polled.
  EXPECT_TRUE(scripted_wait_until([] { return BASS_ChannelIsActive(radio()._stream) == BASS_ACTIVE_PLAYING; }));
  EXPECT_EQ(m_stations.lastUserAgent("/live.mp3"), "Agent/7");

  const uint32_t stream = radio()._stream;
  BASS_ChannelPause(stream);
  // A second start with a paused stream resumes it: the handle stays the same and the server still
  // counts one request. A reconnect would show as a new handle or a second request.
  ASSERT_TRUE(radio()._start());
  EXPECT_EQ(radio()._stream, stream);
  EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PLAYING);
  EXPECT_EQ(m_stations.requests("/live.mp3"), 1u);

  // Without an agent of its own the station gets the radio's.
  radio().freeStream();
  stations().append_InternetStation("live", "", url, "", "", "Станция", "", false, false);
  // The catalogue page loses its agent together with the table entry, so Agent/7 cannot come back
  // from the catalogue.
  m_service->serveOpdsPage(std::string(kStationPath) + "live", radiostationXml({"Станция", "", "", url, "", "live", ""}));
  ASSERT_TRUE(radio()._start());
  EXPECT_EQ(m_stations.lastUserAgent("/live.mp3"), "varuriduduvivu405");
}

TEST_F(InetStart, MovingToAStationTheCatalogueDoesNotKnowEndsThePreviousStream)
{
  homeNetwork();
  const std::string url = liveStation();
  select(station("live", {"Станция", "", "", url, "", "live", ""}));
  // This station has the same playable address as the first, and only its catalogue page answers
  // 404. The refusal therefore comes from the catalogue, not from the stream.
  station("gone", {"Ушедшая", "", "", url, "", "gone", ""});
  m_service->failPage(std::string(kStationPath) + "gone", 404);
  ASSERT_TRUE(radio()._start());
  ASSERT_NE(radio()._stream, 0u);

  EXPECT_FALSE(radio().goNextStation(1));
  EXPECT_EQ(heardUntil("NO_INET_STATION").back(), "NO_INET_STATION");
  // The move itself stands although it failed: the radio is on the new station, with the old
  // stream ended and nothing playing.
  EXPECT_EQ(radio()._station_id, "gone");
  EXPECT_EQ(radio()._stream, 0u);
  EXPECT_EQ(radio()._state, eInetIdle);
  // The download goes with BASS's free sync.
  EXPECT_TRUE(scripted_wait_until([] { return bassCurlStreamsAlive() == 0; }));
}

// Calls _keep_alive from the test itself, without the play loop, so that each state change can be
// observed between steps.
class InetKeepAlive : public cInetTest {
protected:
  // Steps the keep-alive as the play loop does until `condition`, bounded.
  bool stepUntil(const std::function<bool()>& condition)
  {
    // The step comes before the condition, so the condition sees the state that this very step
    // left. A keep-alive that never gets there makes the helper return false.
    return scripted_wait_until(
        [&] {
          radio()._keep_alive();
          return condition();
        },
        std::chrono::seconds(30));
  }
};

TEST_F(InetKeepAlive, ADroppedStreamIsReconnectedAfterThreeSeconds)
{
  homeNetwork();
  const std::string url = liveStation();
  select(station("live", {"Станция", "", "", url, "", "live", ""}));
  ASSERT_TRUE(radio()._start());
  ASSERT_TRUE(scripted_wait_until([] { return BASS_ChannelIsActive(radio()._stream) == BASS_ACTIVE_PLAYING; }));
  // A step over a healthy stream must leave the state as it was; this is the baseline for the drop
  // that follows.
  radio()._keep_alive();
  EXPECT_EQ(radio()._state, eInetNormal);

  m_stations.dropConnections("/live.mp3");
  ASSERT_TRUE(stepUntil([] { return radio()._state == eInetReconnectPending; }));
  // The start of the pending state has to be saved now, because the next state change overwrites
  // _stateSince. If it is 10000 here, the reconnect may be stamped 13000 at the earliest.
  const uint32_t since = radio()._stateSince;
  // BASS may report the lost connection as stopped or as stalled, depending on what it sees first;
  // both lead to the same wait.
  EXPECT_TRUE(m_log.contains("cInetRadio::_keep_alive: channel stopped. First reconnect in 3 seconds.") ||
              m_log.contains("cInetRadio::_keep_alive: channel stalled. First reconnect in 3 seconds."));
  ASSERT_TRUE(stepUntil([] { return radio()._state != eInetReconnectPending; }));
  EXPECT_GE(radio()._stateSince - since, 3000u);
  // One request from the start and one from the reconnect: the waiting itself must not ask the
  // server.
  EXPECT_EQ(m_stations.requests("/live.mp3"), 2u);
  ASSERT_TRUE(stepUntil([] { return radio()._state == eInetNormal; }));
  EXPECT_TRUE(m_log.contains("cInetRadio::_keep_alive: channel transited to normal state after re-connect"));
  EXPECT_EQ(BASS_ChannelIsActive(radio()._stream), BASS_ACTIVE_PLAYING);
}

TEST_F(InetKeepAlive, WhileTheServerRefusesItRetriesEveryThirtySeconds)
{
  homeNetwork();
  const std::string url = liveStation();
  select(station("live", {"Станция", "", "", url, "", "live", ""}));
  ASSERT_TRUE(radio()._start());
  ASSERT_TRUE(scripted_wait_until([] { return BASS_ChannelIsActive(radio()._stream) == BASS_ACTIVE_PLAYING; }));

  // Refusal is switched on before the connections are dropped, otherwise the first reconnect might
  // still succeed.
  m_stations.refuse("/live.mp3", true);
  m_stations.dropConnections("/live.mp3");
  ASSERT_TRUE(stepUntil([] { return radio()._state == eInetReconnecting; }));
  EXPECT_EQ(radio()._stream, 0u);
  // Refused requests are counted too: the first start is 1 and the reconnect after three seconds
  // is 2.
  EXPECT_EQ(m_stations.requests("/live.mp3"), 2u);
  uint32_t attempt = radio()._stateSince;
  // Requests 3 and 4 are two refused retries. Moving attempt forward each time measures every gap
  // from the previous try, so both gaps must reach 30000 ms on their own.
  for (size_t requests = 3; requests <= 4; ++requests) {
    ASSERT_TRUE(stepUntil([&] { return m_stations.requests("/live.mp3") == requests; })) << requests;
    EXPECT_GE(radio()._stateSince - attempt, 30000u);
    EXPECT_EQ(radio()._state, eInetReconnecting);
    // A plain failed start sets _navMode to 1. The keep-alive must keep it at 0, or its next start
    // would leave by the navigation mode exit and the station would never return.
    EXPECT_EQ(radio()._navMode, 0);
    attempt = radio()._stateSince;
  }

  m_stations.refuse("/live.mp3", false);
  ASSERT_TRUE(stepUntil([] { return radio()._state == eInetNormal; }));
  EXPECT_NE(radio()._stream, 0u);
  // The sum of the whole case: one start, one quick reconnect, two refused retries and the one
  // that succeeds.
  EXPECT_EQ(m_stations.requests("/live.mp3"), 5u);
}

TEST_F(InetKeepAlive, IdleAndPausedStreamsAreLeftAlone)
{
  homeNetwork();
  const std::string url = liveStation();
  select(station("live", {"Станция", "", "", url, "", "live", ""}));
  ASSERT_TRUE(radio()._start());
  ASSERT_TRUE(scripted_wait_until([] { return BASS_ChannelIsActive(radio()._stream) == BASS_ACTIVE_PLAYING; }));
  BASS_ChannelPause(radio()._stream);
  const uint32_t start = GetTickCount();
  // Stepping for more than 5000 ms outlasts the three-second wait before a first reconnect, so a
  // pause mistaken for a drop would show in the state or in the request count.
  ASSERT_TRUE(scripted_wait_until([&] {
    radio()._keep_alive();
    return GetTickCount() - start > 5000;
  }));
  EXPECT_EQ(radio()._state, eInetNormal);

  // A stream freed by a key is not the keep-alive's concern.
  radio().freeStream();
  // A start time of zero makes the state look old, so a wait measured from it would already be
  // over. The radio still has to stay idle, because no stream is meant to play.
  radio()._stateSince = 0;
  radio()._keep_alive();
  EXPECT_EQ(radio()._state, eInetIdle);
  EXPECT_EQ(m_stations.requests("/live.mp3"), 1u);
}

// Runs the real play loop and feeds it keys. Tests wait for a phrase, a request or a log line
// between keys, since a key sent too early can be lost.
class InetPlayKeys : public cInetTest {
protected:
  // Both stations share one address, so the request count for /live.mp3 adds up the connects of
  // either one. Only "one" has a description.
  void twoStations()
  {
    homeNetwork();
    const std::string url = liveStation();
    m_first = station("one", {"Первая", "Первое описание", "", url, "", "one", ""});
    station("two", {"Вторая", "", "", url, "", "two", ""});
    select(m_first);
  }
  // Presses a key and waits until the loop has resumed the stream after it: the connect of
  // that start drops keys that come meanwhile.
  void keyThenResumed(uint16_t word)
  {
    // The count is taken before the key is pressed. Taken afterwards, it could already include the
    // resume, and the wait would run out for nothing.
    const size_t resumed = m_log.count("cInetRadio::_start: continue playing stream");
    key(word);
    EXPECT_TRUE(scripted_wait_until(
        [&] { return m_log.count("cInetRadio::_start: continue playing stream") > resumed; }))
        << word;
  }

  int m_first = 0;
};

TEST_F(InetPlayKeys, StationKeysMoveAndSayThePosition)
{
  twoStations();
  auto runner = run();
  EXPECT_EQ(heardUntil("text:Первая").back(), "text:Первая");
  // The request shows that the connect is under way; before it, the key could be read and dropped
  // by the start.
  ASSERT_TRUE(scripted_wait_until([this] { return m_stations.requests("/live.mp3") == 1; }));
  key(KBD_BIT_JOYSTICK_RIGHT);
  // The whole list is compared, so nothing else may be spoken between the title and the position.
  EXPECT_EQ(heardUntil("text:2 из 2"), (Ids{"text:Вторая", "text:2 из 2"}));
  // Moves wrap at both ends of the table: right from 2 of 2 gives 1 of 2, and left from there
  // gives 2 of 2 again.
  key(KBD_BIT_JOYSTICK_RIGHT);
  EXPECT_EQ(heardUntil("text:1 из 2"), (Ids{"text:Первая", "text:1 из 2"}));
  key(KBD_BIT_JOYSTICK_LEFT);
  EXPECT_EQ(heardUntil("text:2 из 2"), (Ids{"text:Вторая", "text:2 из 2"}));
  key(KBD_BIT_FUNCTION | KBD_BIT_JOYSTICK_LEFT);
  EXPECT_EQ(heardUntil("INET_STATION_1ST").back(), "INET_STATION_1ST");
  key(KBD_BIT_STOP);
  ASSERT_TRUE(runner.returned());
  // The result tells the caller where to go: Stop gives 0, while Up gives 2 and Down gives 3 in
  // the cases below.
  EXPECT_EQ(runner.result(), 0);
  EXPECT_EQ(heardUntil("STOP").back(), "STOP");
  EXPECT_EQ(radio()._stream, 0u);
  EXPECT_EQ(radio()._number, m_first);
}

TEST_F(InetPlayKeys, PlayTwiceWithinFiveSecondsAddsTheDescription)
{
  // The window is program time: on the host's clock the connect and the catalogue fit in it.
  clock_set_time_scale(1);
  twoStations();
  joined();
  auto runner = run(1);
  EXPECT_EQ(heardUntil("text:Первая").back(), "text:Первая");
  key(KBD_BIT_PLAY);
  EXPECT_EQ(heardUntil("text:Первая"), (Ids{"INTERNET_STATIONS", "text:Первая"}));
  // The connect reads keys of its own; once the stream is asked for, the loop gets the next.
  ASSERT_TRUE(scripted_wait_until([this] { return m_stations.requests("/live.mp3") >= 1; }));
  // This second Play falls within the window opened by the first, so the description follows the
  // title; the first Play gave the title alone.
  key(KBD_BIT_PLAY);
  EXPECT_EQ(heardUntil("text:Первое описание"),
            (Ids{"INTERNET_STATIONS", "text:Первая", "text:Первое описание"}));
  key(KBD_BIT_JOYSTICK_UP);
  ASSERT_TRUE(runner.returned());
  EXPECT_EQ(runner.result(), 2);
}

TEST_F(InetPlayKeys, UpAndDownLeaveForTheNeighbouringSubfunctions)
{
  twoStations();
  for (const auto& [word, result] : {std::pair<uint16_t, int>{KBD_BIT_JOYSTICK_UP, 2}, {KBD_BIT_JOYSTICK_DOWN, 3}}) {
    auto runner = run(1, true);
    EXPECT_EQ(heardUntil("INTERNET_STATIONS").back(), "INTERNET_STATIONS");
    key(word);
    ASSERT_TRUE(runner.returned());
    EXPECT_EQ(runner.result(), result);
    // Leaving by a mode key has to hand navigation mode on to the neighbour through the caller's
    // flag.
    EXPECT_EQ(m_navFlag, 1);
  }
  // Neither pass may touch the stream: the radio is announced and left without a connect.
  EXPECT_EQ(m_stations.requests("/live.mp3"), 0u);
}

TEST_F(InetPlayKeys, WhileRecordingStationAndModeKeysAreIgnored)
{
  known({"RECORD_START", "REC_PAUSED", "REC_RESUMED", "REC_ERROR", "RECFOLDER_FM"});
  twoStations();
  joined();
  auto runner = run();
  EXPECT_EQ(heardUntil("text:Первая").back(), "text:Первая");
  ASSERT_TRUE(scripted_wait_until([this] { return m_stations.requests("/live.mp3") == 1; }));
  // Waiting for the resume matters here, because starting the recording goes through _start again
  // and would drop a key sent at once.
  keyThenResumed(KBD_BIT_FUNCTION | KBD_BIT_PLAY);
  ASSERT_EQ(heardUntil("RECORD_START").back(), "RECORD_START");
  // Joining two key bits with | gives an int, so those values are cast back; a braced list in a
  // range for needs one single type.
  for (uint16_t word : {KBD_BIT_JOYSTICK_RIGHT, KBD_BIT_JOYSTICK_LEFT, KBD_BIT_JOYSTICK_UP, KBD_BIT_JOYSTICK_DOWN,
                        uint16_t(KBD_BIT_FUNCTION | KBD_BIT_JOYSTICK_LEFT), uint16_t(KBD_BIT_FUNCTION | KBD_BIT_PLAY)})
    keyThenResumed(word);
  // During a recording Play switches between pause and resume instead of announcing the station.
  keyThenResumed(KBD_BIT_PLAY);
  // Nothing moved or left: the next thing said is the pause.
  EXPECT_EQ(heardUntil("REC_PAUSED"), (Ids{"REC_PAUSED"}));
  keyThenResumed(KBD_BIT_PLAY);
  EXPECT_EQ(heardUntil("REC_RESUMED"), (Ids{"REC_RESUMED"}));
  // Stop ends the recording and the station plays on; the next Stop leaves.
  keyThenResumed(KBD_BIT_STOP);
  EXPECT_EQ(radio()._recState, eInetRecNone);
  key(KBD_BIT_STOP);
  ASSERT_TRUE(runner.returned());
  EXPECT_EQ(runner.result(), 0);
  EXPECT_EQ(heardUntil("STOP").back(), "STOP");
  EXPECT_EQ(radio()._recState, eInetRecNone);
  EXPECT_EQ(radio()._number, m_first);
  // Recording, pausing and every ignored key used the first connection; a second request would
  // mean a gap in what was recorded.
  EXPECT_EQ(m_stations.requests("/live.mp3"), 1u);
}

TEST_F(InetPlayKeys, AStationKeyRightAfterTheRecordingStartsLeavesItsStream)
{
  known({"RECORD_START", "REC_ERROR", "RECFOLDER_FM"});
  twoStations();
  joined();
  auto runner = run();
  ASSERT_TRUE(scripted_wait_until([this] { return m_stations.requests("/live.mp3") == 1; }));
  // Right comes while the start after FuncPlay checks the network.
  key(KBD_BIT_FUNCTION | KBD_BIT_PLAY);
  // Sent without keyThenResumed on purpose, so that Right can arrive while the start is still
  // running.
  key(KBD_BIT_JOYSTICK_RIGHT);
  ASSERT_EQ(heardUntil("RECORD_START").back(), "RECORD_START");
  // Whether Right was dropped by the check or ignored by the loop, each key the loop took
  // resumed the stream.
  ASSERT_TRUE(scripted_wait_until([this] {
    // If Right was dropped both counts settle at 1, if the loop took it both settle at 2. The
    // pending key is checked as well, since the counts are also equal at 1 while Right still waits
    // to be read.
    return kbd_pending_key() == eScanNone &&
           m_log.count("kbd_get_key: found key") == m_log.count("cInetRadio::_start: continue playing stream");
  }));
  keyThenResumed(KBD_BIT_JOYSTICK_DOWN);
  // Neither exit may appear: a start that gave up because of the key would leave the recording
  // without its running stream.
  EXPECT_FALSE(m_log.contains("cInetRadio::_start: no connection, exit"));
  EXPECT_FALSE(m_log.contains("cInetRadio::_start: nav mode, exit"));
  EXPECT_EQ(m_stations.requests("/live.mp3"), 1u);
  // The first Stop only ends the recording, so a second one is needed to leave the loop.
  keyThenResumed(KBD_BIT_STOP);
  key(KBD_BIT_STOP);
  ASSERT_TRUE(runner.returned());
}

TEST_F(InetPlayKeys, TheContextMenuSpeaksTheQualityAndRemovesTheStation)
{
  twoStations();
  joined();
  auto runner = run();
  EXPECT_EQ(heardUntil("text:Первая").back(), "text:Первая");
  ASSERT_TRUE(scripted_wait_until([this] { return m_stations.requests("/live.mp3") == 1; }));
  key(KBD_BIT_FUNCTION | KBD_BIT_JUMP_REPEAT);
  EXPECT_EQ(heardUntil("STREAM_QUAL").back(), "STREAM_QUAL");
  key(KBD_BIT_PLAY);
  EXPECT_EQ(heardUntil("STREAM_MEDUIM").back(), "STREAM_MEDUIM");
  key(KBD_BIT_JOYSTICK_DOWN);
  EXPECT_EQ(heardUntil("STATION_REMOVE").back(), "STATION_REMOVE");
  key(KBD_BIT_PLAY);
  // The question names the station before anything is removed, and the next Play is taken as the
  // consent.
  EXPECT_EQ(heardUntil("CONFIRM_PLEASE"),
            (Ids{"WILLBE", "silence", "STATION_REMOVE", "INTERNET_STATIONS", "text:Первая", "CONFIRM_PLEASE"}));
  keyThenResumed(KBD_BIT_PLAY);
  // Back in the radio the removed station is gone: the next one is current and plays.
  const Ids said = heardUntil("text:1 из 1");
  // The size is checked first because end() - 4 is invalid on a shorter list. Only the last four
  // phrases are compared, so earlier speech does not matter.
  ASSERT_GE(said.size(), 4u);
  EXPECT_EQ(Ids(said.end() - 4, said.end()), (Ids{"STATION_REMOVED", "EXIT_MENU", "text:Вторая", "text:1 из 1"}));
  EXPECT_FALSE(stations().is_already_appended_InternetStation("one"));
  // One request for the removed station and one for the next, both counted under the shared
  // address.
  EXPECT_EQ(m_stations.requests("/live.mp3"), 2u);
  key(KBD_BIT_STOP);
  ASSERT_TRUE(runner.returned());
  EXPECT_EQ(runner.result(), 0);
}

TEST_F(InetPlayKeys, NoStationsSaysSoForEveryStationKey)
{
  // The network is there but the table is empty, so the phrase cannot come from a connection
  // failure.
  homeNetwork();
  auto runner = run();
  EXPECT_EQ(heardUntil("NO_STATIONS").back(), "NO_STATIONS");
  key(KBD_BIT_JOYSTICK_RIGHT);
  EXPECT_EQ(heardUntil("NO_STATIONS").back(), "NO_STATIONS");
  key(KBD_BIT_JOYSTICK_LEFT);
  EXPECT_EQ(heardUntil("NO_STATIONS").back(), "NO_STATIONS");
  key(KBD_BIT_FUNCTION | KBD_BIT_JUMP_REPEAT);
  // With no station there is nothing to open a menu for, and the key is answered by a signal
  // instead of the phrase.
  EXPECT_EQ(heardUntil("signal 4").back(), "signal 4");
  key(KBD_BIT_STOP);
  ASSERT_TRUE(runner.returned());
  EXPECT_EQ(runner.result(), 0);
}

}  // namespace
}  // namespace inet_test
