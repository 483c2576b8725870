// The blocking connect with the user's breaks: success by notification, by association and by
// polling, the question when Wi-Fi is disabled, the 30 s limit with its prompts, and breaks.
#include "connectivity/wifi_bt_if/tests/wifi_fixture.h"
#include "connectivity/wifi_bt_if/wifi_connect.h"

#include "platform/clock/clock.h"
#include "platform/clock/slow_build.h"

namespace wifi_test {
namespace {

// Runs _wifiConnectInternal against the simulated module and checks its result code together with
// the log, the speech and the key mailbox. A test that must act during the connect starts it
// through connectAsync, waits for a log line or a spoken question to know how far it has got,
// presses its key and collects the code with finished. Tests that loop over rows share one board,
// so a row ends by undoing what would disturb the next one. The codes met here are 0 connected, 1
// empty list, 3 Stop or refusal, 4 navigation key and 5 time limit.
class WifiConnect : public cWifiTest {
protected:
  // Runs a connect on a thread of its own, as a mode does while keys come from elsewhere.
  std::future<int> connectAsync(eAllowedBreaks breaks, bool verbose, bool acceptAp = false)
  {
    // launch::async is needed: a deferred task would not start before get, so the key would be
    // pressed before the connect began. The arguments are captured by value because this function
    // returns while the thread still runs.
    return std::async(std::launch::async,
                      [=] { return _wifiConnectInternal(breaks, verbose, acceptAp, true); });
  }

  // Answers -1, which no row expects, when the connect is not done within the bound, so a hang
  // shows as a wrong result. The future then stays valid, and its destructor still waits for the
  // thread.
  static int finished(std::future<int>& result)
  {
    if (result.wait_for(clock_host_bound(std::chrono::seconds(30))) != std::future_status::ready) return -1;
    return result.get();
  }
};

// A latched Stop breaks a wait with 3 before anything else, so the 0 here shows that the connect
// clears the latch itself before it starts waiting.
TEST_F(WifiConnect, ConnectsWithTheLatchesOfAnEarlierWaitCleared)
{
  homeNetwork();
  wifiSetAbortByStop();
  EXPECT_EQ(_wifiConnectInternal(eBreakStop, false, false, true), 0);
  EXPECT_TRUE(m_log.contains("wifiResetCancelling: g_bAbortByStop"));
  EXPECT_TRUE(m_log.contains("_wifiConnectInternal: connected"));
  EXPECT_EQ(wifiWorkerState(), eWifiConnect);
  EXPECT_EQ(m_board.wifi().associatedSsid(), "Home");
}

TEST_F(WifiConnect, DisabledWifiAsksFirst)
{
  const struct {
    const char* name;
    uint16_t answer;
    int result;
    int enableAfter;
    Ids said;  // after the question
  } rows[] = {{"confirmed", KBD_BIT_PLAY, 0, 1, {}}, {"refused", KBD_BIT_STOP, 3, 0, {"CANCELLED_1"}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    homeNetwork();
    // Set in each row, because the confirmed row leaves the setting at 1 and the next row would
    // then not be asked.
    settings().setInt("enable_wifi", 0, true);
    auto result = connectAsync(eBreakStop, true);
    // The answer may be pressed only once the question is heard; the connect is then sure to be
    // waiting for it.
    ASSERT_EQ(heardUntil("WIFI_NOT_ENQ"), Ids{"WIFI_NOT_ENQ"});
    key(row.answer);
    EXPECT_EQ(finished(result), row.result);
    EXPECT_EQ(settings().getInt("enable_wifi", 1), row.enableAfter);
    // A refusal says nothing more than the dialog's own "cancelled".
    Ids after;
    // spoken() hands out each item once, so the polls are added up. The confirmed row expects
    // nothing and ends at the first poll; the refused row waits for its one item.
    scripted_wait_until([&] {
      for (const std::string& item : spoken()) after.push_back(item);
      return after.size() >= row.said.size();
    });
    EXPECT_EQ(after, row.said);
    if (row.result == 3) {
      EXPECT_FALSE(m_board.wifi().powered());
      // The refusal latches Stop for the waits that follow.
      EXPECT_EQ(_user_break(eBreakNone, false, false), 3);
    }
    wifiResetCancelling();
    wifiModulePowerOff();
  }
}

// The model joins the network but never gives an address. With acceptAp the association alone ends
// the wait with 0; without it the same situation runs into the time limit and answers 5, as
// eBreakNone leaves no other way out.
TEST_F(WifiConnect, AssociationWithoutAddressCountsOnlyWhenAccepted)
{
  m_board.wifi().setJoin(cEsp8266Model::eJoinNoAddress);
  const struct {
    bool acceptAp;
    int result;
    const char* line;
  } rows[] = {{true, 0, "AP connected accepted without IP"}, {false, 5, "wait_connection: timeout"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.acceptAp);
    homeNetwork();
    EXPECT_EQ(_wifiConnectInternal(eBreakNone, false, row.acceptAp, true), row.result);
    EXPECT_TRUE(m_log.contains(row.line));
    // The next row must start without an association, or it would not go through the join again.
    wifiModulePowerOff();
    m_log.clear();
  }
}

TEST_F(WifiConnect, AConnectionSeenOnlyByPollingEndsTheWait)
{
  homeNetwork();
  // deliverToWorker now swallows the connected notification, so the last code cannot tell the
  // worker of the success and only its own poll can. The fixture's constructor sets the filter
  // back to 0 for the next test.
  g_droppedCode = _DATA_WIFI_CONNECTED;
  EXPECT_EQ(_wifiConnectInternal(eBreakNone, false, false, true), 0);
  EXPECT_TRUE(m_log.contains("wifi_GetConnected reports connected while last wifi code"));
  WifiConnectionInfo info;
  ASSERT_TRUE(wifiGetConnectionInfo(info));
  EXPECT_EQ(info.ssid, "Home");
}

TEST_F(WifiConnect, AnEmptyListAnswersOneAndSaysNoNetworks)
{
  // The network is visible on purpose: the answer 1 comes from the empty preferred list, not from
  // an empty scan.
  m_board.wifi().setNetworks({network("Home", "secret123")});
  wifiSetPrefferedList({}, false);
  EXPECT_EQ(_wifiConnectInternal(eBreakStop, true, false, true), 1);
  EXPECT_EQ(heardUntil("NO_NETWORKS"), Ids{"NO_NETWORKS"});
}

// Collects the tick of the lines that matter for the prompt schedule.
class cTickedLog {
public:
  // Puts itself in front of the present sink and passes each line on, so m_log goes on receiving
  // the lines that the test also checks.
  cTickedLog()
      : m_previous(sdlog_set_sink([this](int level, const std::string& text) {
          std::lock_guard<std::mutex> guard(m_lock);
          m_lines.emplace_back(GetTickCount(), text);
          if (m_previous) m_previous(level, text);
        }))
  {
  }
  ~cTickedLog() { sdlog_set_sink(m_previous); }

  // Matches by substring and returns the ticks in the order of logging, so neighbours can be
  // subtracted to get the gaps.
  std::vector<uint32_t> ticksOf(const std::string& text)
  {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<uint32_t> ticks;
    for (const auto& [tick, line] : m_lines)
      if (line.find(text) != std::string::npos) ticks.push_back(tick);
    return ticks;
  }

private:
  // The lock and the lines are declared before m_previous because its initialiser installs the
  // sink, which may be called from another thread at once and uses both.
  std::mutex m_lock;
  std::vector<std::pair<uint32_t, std::string>> m_lines;
  SdlogSink m_previous;
};

TEST_F(WifiConnect, WithoutBreaksOnlyTheTimeLimitEndsTheWaitWithPromptsEveryFiveSeconds)
{
  // The network is not there: nothing ever connects.
  m_board.wifi().setNetworks({});
  wifiSetPrefferedList({config("Home", "secret123")}, false);
  // Declared before the future and so destroyed after it: if an ASSERT leaves the test early, the
  // connect's thread is joined before the sink is taken away.
  cTickedLog ticks;
  auto result = connectAsync(eBreakNone, true);
  ASSERT_TRUE(logged("wrk_changeState- connecting..."));
  // Stop reaches no subscription and no break: the key is only dropped.
  key(KBD_BIT_STOP);
  EXPECT_EQ(finished(result), 5);
  EXPECT_FALSE(m_log.contains("user break"));
  const std::vector<uint32_t> start = ticks.ticksOf("_wifiConnectInternal+");
  const std::vector<uint32_t> prompts = ticks.ticksOf("wait_connection: last wifi code");
  ASSERT_EQ(start.size(), 1u);
  // Each gap is over 5000 ticks, so a sixth prompt would fall after 30000 and five is the most.
  // Late polls stretch the gaps: at 6100 each, the prompts come at 6100, 12200, 18300 and 24400,
  // and the fifth would miss the limit.
  ASSERT_GE(prompts.size(), 4u);
  EXPECT_LE(prompts.size(), 5u);
  EXPECT_GT(prompts[0] - start[0], 5000u);
  for (size_t i = 1; i < prompts.size(); ++i) EXPECT_GT(prompts[i] - prompts[i - 1], 5000u) << i;
  // The time-out's error, then the outcome.
  Ids said = heardUntil("CONNECT_ERROR");
  ASSERT_GE(said.size(), 2u);
  EXPECT_EQ(Ids(said.end() - 2, said.end()), (Ids{"ERROR", "CONNECT_ERROR"}));
  EXPECT_EQ(size_t(std::count(said.begin(), said.end(), "WIFI_CONN_TO")), prompts.size());
  EXPECT_EQ(kbd_pending_key(), 0);
}

TEST_F(WifiConnect, BreaksDuringTheWaitFollowTheAllowedSet)
{
  const struct {
    const char* name;
    eAllowedBreaks breaks;
    uint16_t word;
    int result;
    int pendingAfter;
  } rows[] = {
      {"Stop through the subscription", eBreakStop, KBD_BIT_STOP, 3, 0},
      {"Up with navigation allowed", eBreakNavigation, KBD_BIT_JOYSTICK_UP, 4, eScanJoystickUp},
      {"Left with navigation allowed", eBreakNavigation, KBD_BIT_JOYSTICK_LEFT, 4, eScanJoystickLeft},
  };
  m_board.wifi().setNetworks({});
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    wifiSetPrefferedList({config("Home", "secret123")}, false);
    auto result = connectAsync(row.breaks, true);
    // The key has to land in the connection wait. Pressed earlier, it would be found by the break
    // check that follows the power-on.
    ASSERT_TRUE(logged("wrk_changeState- connecting..."));
    key(row.word);
    EXPECT_EQ(finished(result), row.result);
    EXPECT_EQ(kbd_pending_key(), row.pendingAfter);
    // Stop is announced as cancelled; a navigation break says nothing.
    Ids said = spoken();
    // How many prompts were spoken depends on how long the wait lasted, so they are taken out
    // before the comparison.
    said.erase(std::remove(said.begin(), said.end(), "WIFI_CONN_TO"), said.end());
    EXPECT_EQ(said, row.result == 3 ? Ids{"CANCELLED_1"} : Ids{});
    // A navigation break leaves its key in the mailbox for the caller; left there, it would break
    // the next row's connect.
    kbd_take_pending_key();
    wifiResetCancelling();
    wifiModulePowerOff();
    m_log.clear();
  }
}

// The key path can win the race with the Stop subscription; the cancel is said once either way.
TEST_F(WifiConnect, StopSeenOnlyInTheMailboxIsAnnouncedOnce)
{
  m_board.wifi().setNetworks({});
  wifiSetPrefferedList({config("Home", "secret123")}, false);
  auto result = connectAsync(eBreakStop, true);
  ASSERT_TRUE(logged("wrk_changeState- connecting..."));
  // Writes the mailbox directly, without a key press, so the Stop subscription does not fire and
  // the 3 must come from the key check.
  kbd_replace_pending_key(eScanStop);
  EXPECT_EQ(finished(result), 3);
  EXPECT_TRUE(m_log.contains("user break by STOP key"));
  Ids said = spoken();
  said.erase(std::remove(said.begin(), said.end(), "WIFI_CONN_TO"), said.end());
  EXPECT_EQ(said, Ids{"CANCELLED_1"});
}

// The list starts with Home only. One net in the log, and that one Other, shows that the list was
// replaced and not extended.
TEST_F(WifiConnect, AJoinToOneNetworkMakesItThePreferredList)
{
  m_board.wifi().setNetworks({network("Home", "secret123", 1), network("Other", "other-key", 2)});
  wifiSetPrefferedList({config("Home", "secret123")}, false);
  EXPECT_TRUE(wifiConnectToNetInternal(config("Other", "other-key"), false, false));
  EXPECT_EQ(m_board.wifi().associatedSsid(), "Other");
  EXPECT_TRUE(m_log.contains("wifiConnectToNetInternal- status=0"));
  EXPECT_TRUE(m_log.contains("wrk_log_current_preffered_list(408)1 nets"));
  EXPECT_TRUE(m_log.contains("'Other' MAC"));
}

}  // namespace
}  // namespace wifi_test
