// The stack of Wi-Fi users: the idle power-off after the last user left, its setting, the
// power-offs by reason, the connects under the stack's lock and the spoken connection.
#include "connectivity/wifi_bt_if/tests/wifi_fixture.h"

namespace wifi_test {
namespace {

class ConnectorStack : public cWifiTest {
protected:
  WiFiConnectorContextStack& stack() { return WiFiConnectorContextStack::getInstance(); }

  // Pushes before connecting, so the idle poll cannot switch the module off in between. A failed
  // ASSERT leaves only this helper; the calling test goes on.
  void connectAs(const std::string& name)
  {
    stack().push(name);
    ASSERT_EQ(WiFiConnectorWithTimeout::Connect(eBreakStop, false, true), 0);
    ASSERT_TRUE(stack().connected());
  }
};

TEST_F(ConnectorStack, TheIdleThreadPowersOffAfterTheSetMinutes)
{
  homeNetwork();
  // No reload is needed: the pop below reads the setting again and gets 60000 ms.
  settings().setInt("wifi_off_after", 1, true);
  connectAs("nav_inet");
  // The module stays on while a user is there, however long.
  EXPECT_FALSE(stack().idleArmed());
  stack().pop();
  EXPECT_TRUE(stack().idleArmed());
  const uint32_t popped = GetTickCount();
  ASSERT_TRUE(scripted_wait_until([] { return wifiWorkerState() == eWifiPowerOff; }, std::chrono::seconds(60)));
  EXPECT_GE(GetTickCount() - popped, 60000u);
  // The line is logged before the flags are cleared, so it still shows the connection that is
  // being ended.
  EXPECT_TRUE(m_log.contains("reason=idle timeout powered=1 connected=1"));
  EXPECT_FALSE(stack().connected());
  EXPECT_FALSE(m_board.wifi().powered());
  // The module's going off is not spoken.
  EXPECT_EQ(spoken(), Ids{});
}

TEST_F(ConnectorStack, TheSettingIsClampedToAnHour)
{
  // Zero and negative minutes both end as 0, and anything above 60 ends as 3600000 ms.
  const struct {
    int minutes;
    uint32_t ms;
  } rows[] = {{0, 0}, {1, 60000}, {60, 3600000}, {61, 3600000}, {1000, 3600000}, {-5, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.minutes);
    settings().setInt("wifi_off_after", row.minutes, true);
    stack().reloadOffAfter();
    EXPECT_EQ(stack().idleTimeoutMs(), row.ms);
    EXPECT_FALSE(stack().idleArmed());
  }
}

TEST_F(ConnectorStack, WithZeroMinutesTheModuleStaysOn)
{
  settings().setInt("wifi_off_after", 0, true);
  ASSERT_TRUE(wifiModulePowerOn());
  stack().push("CheckUpdates");
  stack().pop();
  // The polls are called directly, so the test does not depend on when the idle thread runs. With
  // a timeout of 0 each one passes over the idle branch.
  for (int i = 0; i < 3; ++i) stack()._poll_disconnect();
  // Polls neither arm the timer nor power off; a power-off by reason still does.
  EXPECT_EQ(wifiWorkerState(), eWifiScanning);
  stack().power_off("sleep");
  EXPECT_EQ(wifiWorkerState(), eWifiPowerOff);
}

TEST_F(ConnectorStack, TheTimerRunsFromTheLastPopAndAPushStopsIt)
{
  settings().setInt("wifi_off_after", 1, true);
  ASSERT_TRUE(wifiModulePowerOn());
  stack().push("downloadingBooksStart");
  stack().push("WRP_BASS_StreamCreate3");
  // One user is still on the stack after this pop, so the timer must stay off until the next one.
  stack().pop();
  EXPECT_FALSE(stack().idleArmed());
  stack().pop();
  EXPECT_TRUE(stack().idleArmed());
  stack().push("cBookMp3::play");
  EXPECT_FALSE(stack().idleArmed());
  // A poll with a user on the stack arms nothing.
  stack()._poll_disconnect();
  EXPECT_FALSE(stack().idleArmed());
  stack().pop();
  EXPECT_TRUE(stack().idleArmed());
  // A pop on an empty stack changes nothing and logs nothing.
  m_log.clear();
  stack().pop();
  EXPECT_EQ(m_log.count("WiFiConnectorContextStack::pop"), 0u);
  // Once the module is off, a poll disarms the timer.
  wifiModulePowerOff();
  // The idle thread may have polled already, which makes no difference: a poll that finds the
  // module off just clears the flag.
  stack()._poll_disconnect();
  EXPECT_FALSE(stack().idleArmed());
}

TEST_F(ConnectorStack, PowerOffByReasonEmptiesTheStack)
{
  homeNetwork();
  connectAs("cInetRadio::_start");
  stack().push("WRP_BASS_StreamCreate3");
  stack().power_off("system power off");
  EXPECT_EQ(stack().depth(), 0u);
  EXPECT_FALSE(stack().connected());
  EXPECT_FALSE(stack().idleArmed());
  EXPECT_EQ(wifiWorkerState(), eWifiPowerOff);
  // Users are removed newest first, so the later name is logged at depth 1 and the earlier one at
  // depth 0.
  EXPECT_TRUE(m_log.contains("WiFiConnectorContextStack::power_off (WRP_BASS_StreamCreate3), stack depth 1"));
  EXPECT_TRUE(m_log.contains("WiFiConnectorContextStack::power_off (cInetRadio::_start), stack depth 0"));
  EXPECT_TRUE(m_log.contains("reason=system power off powered=1 connected=1"));
  // Off already: only logged.
  m_log.clear();
  stack().disconnect();
  EXPECT_TRUE(m_log.contains("reason=disconnect powered=0 connected=0"));
  // "wifiDisconnect" is the name given to the global lock during a power-off. Its absence shows
  // that a module already off is not asked again.
  EXPECT_FALSE(m_log.contains("wifiDisconnect("));
}

TEST_F(ConnectorStack, ASecondThreadsConnectWaitsForTheFirst)
{
  homeNetwork();
  auto first = std::async(std::launch::async, [] { return WiFiConnectorWithTimeout::Connect(eBreakStop, false, true); });
  // Waits until the first connect is inside the lock before the second thread starts, so which of
  // them goes first is settled.
  ASSERT_TRUE(logged("_wifiConnectInternal+"));
  auto second = std::async(std::launch::async, [] { return WiFiConnectorWithTimeout::Connect(eBreakStop, false, true); });
  ASSERT_EQ(first.wait_for(waitBound()), std::future_status::ready);
  ASSERT_EQ(second.wait_for(waitBound()), std::future_status::ready);
  EXPECT_EQ(first.get(), 0);
  EXPECT_EQ(second.get(), 0);
  // Each connect ran whole before the next began.
  std::vector<std::string> order;
  for (const auto& line : m_log.lines()) {
    // Both marks are logged while the stack's lock is held, so overlapping connects would show as
    // two begins in a row. The "_connect+" line comes before the lock and would prove nothing
    // about order.
    if (line.text.find("_wifiConnectInternal+") != std::string::npos) order.push_back("begin");
    if (line.text.find("WiFiConnectorContextStack::_connect-") != std::string::npos) order.push_back("end");
  }
  EXPECT_EQ(order, (std::vector<std::string>{"begin", "end", "begin", "end"}));
  EXPECT_TRUE(m_log.contains("already connected"));
  // The second connect found the network already joined, so the module decided a single join for
  // the two calls.
  EXPECT_EQ(m_board.wifi().joinsDecided(), 1u);
}

TEST_F(ConnectorStack, ConnectToSpeaksTheConnectionAndCopiesItsSecurity)
{
  // 32 bytes is the longest SSID that Wi-Fi allows, so this also shows that the name comes back
  // uncut.
  const std::string ssid(32, 'S');
  m_board.wifi().setNetworks({network(ssid, "secret123", 9, -70)});
  WifiNetConfig target = config(ssid, "secret123");
  // Neither -1 is a valid code, so equal values below can only come from the copy made after the
  // connect.
  target.security = -1;
  target.encryption = -1;
  ASSERT_TRUE(stack().connectTo(target, true));
  EXPECT_TRUE(stack().connected());
  WifiConnectionInfo info;
  ASSERT_TRUE(wifiGetConnectionInfo(info));
  EXPECT_EQ(info.ssid, ssid);
  EXPECT_EQ(target.security, int32_t(info.security));
  EXPECT_EQ(target.encryption, int32_t(info.encryption));
  Ids said = spoken();
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said.front(), "WIFI_CONN_TO");
  EXPECT_EQ(said.back(), "SUCCESSFULLY");
  // For an id that was not spoken this gives said.size(), so a missing message fails the
  // comparisons below just as a wrong order does.
  const auto at = [&](const std::string& id) { return std::find(said.begin(), said.end(), id) - said.begin(); };
  EXPECT_LT(at("SIGNAL_LEVEL"), at("WIFI_MAC"));
  EXPECT_LT(at("WIFI_MAC"), at("WIFI_IP"));
  EXPECT_LT(at("WIFI_IP"), at("SUCCESSFULLY"));
}

TEST_F(ConnectorStack, AFailedJoinSaysOnlyWhatTheConnectSaid)
{
  m_board.wifi().setNetworks({});
  WifiNetConfig target = config("Gone", "secret123");
  EXPECT_FALSE(stack().connectTo(target, true));
  EXPECT_FALSE(stack().connected());
  EXPECT_TRUE(m_log.contains("wifiConnectToNet failed"));
  Ids said = spoken();
  ASSERT_GE(said.size(), 3u);
  // Both ids come from the connect itself, as _connect_to says nothing after a failed join. The
  // size check above leaves room for the opening message before them.
  EXPECT_EQ(Ids(said.end() - 2, said.end()), (Ids{"ERROR", "CONNECT_ERROR"}));
}

TEST(WifiSignal, PercentOfRssi)
{
  // The neighbours of the two ends, -99 with 2 and -51 with 98, show the step of two per cent; the
  // values beyond the ends show the limits.
  const struct {
    int rssi;
    int percent;
  } rows[] = {{-120, 0}, {-100, 0}, {-99, 2}, {-75, 50}, {-51, 98}, {-50, 100}, {-20, 100}};
  for (const auto& row : rows) EXPECT_EQ(wifiSignalPercent(row.rssi), row.percent) << row.rssi;
}

}  // namespace
}  // namespace wifi_test
