// The network menu's switches: what each step stores and says, the three idle times of
// "wifi_off_after" and the connector stack taking a new one at once.
#include "connectivity/qvwifi/qvwifi_switches.h"
#include "connectivity/wifi_bt_if/tests/wifi_fixture.h"

using namespace wifi_test;

namespace {

class cQvwifiSwitchTest : public cWifiTest {
protected:
  cQvwifiSwitchTest() { known({"ON", "OFF", "WIFI_ON", "WIFI_OFF", "NEVER", "1_1", "10", "30", "HOUR_1", "MIN_3"}); }
};

// Every step stores the value and speaks it, even when it changes nothing. Down, down and say give
// the off word three times; up and say give the on word twice. The default of -1 tells a value
// that was never stored from a stored 0.
TEST_F(cQvwifiSwitchTest, OnOffSwitchesStoreAndSayTheirValue)
{
  using StepFn = void (*)(int, void*);
  using SayFn = bool (*)(int, void*);
  const struct {
    const char* key;
    StepFn up;
    StepFn down;
    SayFn say;
    const char* on;
    const char* off;
  } cases[] = {
      {"aloud_packets", stepUpAloudPackets, stepDownAloudPackets, sayAloudPackets, "ON", "OFF"},
      {"enable_wifi", stepUpEnableWifi, stepDownEnableWifi, sayEnableWifi, "WIFI_ON", "WIFI_OFF"},
      {"enable_downloading", stepUpEnableDownloading, stepDownEnableDownloading, sayEnableDownloading, "ON", "OFF"},
  };
  for (const auto& c : cases) {
    c.down(0, nullptr);
    EXPECT_EQ(settings().getInt(c.key, -1), 0) << c.key;
    c.down(0, nullptr);
    EXPECT_TRUE(c.say(0, nullptr));
    EXPECT_EQ(spoken(), (Ids{c.off, c.off, c.off})) << c.key;
    c.up(0, nullptr);
    EXPECT_EQ(settings().getInt(c.key, -1), 1) << c.key;
    EXPECT_TRUE(c.say(0, nullptr));
    EXPECT_EQ(spoken(), (Ids{c.on, c.on})) << c.key;
  }
}

// Up gives 10 from 0 or below and 60 from anything higher; down gives 10 from 60 or above and 0
// from anything lower. A stored 30, which is not one of the three steps, thus goes to 60 or to 0.
TEST_F(cQvwifiSwitchTest, OffAfterStepsThroughNeverTenAndSixtyMinutes)
{
  const struct {
    int before;
    bool up;
    int after;
    Ids said;
  } cases[] = {
      {30, true, 60, {"1_1", "HOUR_1"}},   {30, false, 0, {"NEVER"}},     {0, true, 10, {"10", "MIN_3"}},
      {-5, true, 10, {"10", "MIN_3"}},     {10, true, 60, {"1_1", "HOUR_1"}}, {60, true, 60, {"1_1", "HOUR_1"}},
      {60, false, 10, {"10", "MIN_3"}},    {90, false, 10, {"10", "MIN_3"}}, {10, false, 0, {"NEVER"}},
      {0, false, 0, {"NEVER"}},
  };
  WiFiConnectorContextStack& stack = WiFiConnectorContextStack::getInstance();
  for (const auto& c : cases) {
    settings().setInt("wifi_off_after", c.before, false);
    (c.up ? stepUpWifiOffAfter : stepDownWifiOffAfter)(0, nullptr);
    EXPECT_EQ(settings().getInt("wifi_off_after", -1), c.after) << c.before << (c.up ? " up" : " down");
    // The stored minutes reach the stack as milliseconds: 10 becomes 600000 and 60 becomes
    // 3600000, while 0 stays 0 for never.
    EXPECT_EQ(stack.idleTimeoutMs(), uint32_t(c.after) * 60000u) << c.before;
    EXPECT_EQ(spoken(), c.said) << c.before << (c.up ? " up" : " down");
  }
}

TEST_F(cQvwifiSwitchTest, OffAfterSaysItsValueLimitedToAnHour)
{
  // Speaking does not round to the steps: 30 is said as 30 minutes. Only the ends are limited,
  // with -1 said as never and 600 as one hour.
  const struct {
    int minutes;
    Ids said;
  } cases[] = {{-1, {"NEVER"}}, {0, {"NEVER"}}, {30, {"30", "MIN_3"}}, {60, {"1_1", "HOUR_1"}}, {600, {"1_1", "HOUR_1"}}};
  for (const auto& c : cases) {
    settings().setInt("wifi_off_after", c.minutes, false);
    EXPECT_TRUE(sayWifiOffAfter(0, nullptr));
    EXPECT_EQ(spoken(), c.said) << c.minutes;
  }
}

}  // namespace
