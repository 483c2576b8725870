// The manager's base: the repeating timer, the message queue and what the card's adapter
// address means.
#include "boardctl/WiFiEx/CWiFiItem.h"

#include "boardctl/log/boardlog.h"
#include "platform/clock/clock.h"
#include "platform/iphlp/iphlpapi.h"
#include "testsupport/cBoardLogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Exercises the item's message queue directly and through its two sources here, the repeating
// timer and the connection status check. Taking a message blocks, so next() runs a guard thread
// that posts this otherwise unused number when nothing arrives in time. The adapter table is
// shared by the process and is therefore reset before and after each test.
constexpr DWORD kGuard = 999;

class WifiItem : public testing::Test {
protected:
  void SetUp() override
  {
    clock_set_time_scale(10);
    log_level_set(LOG_LEVEL_DEBUG);
    m_log.start();
    iphlp_reset();
  }
  void TearDown() override { iphlp_reset(); }

  // The next message, or the guard message when none came within the bound.
  CWiFiItem::sMessage next(std::chrono::milliseconds bound = std::chrono::seconds(10))
  {
    // Atomic because the test thread sets it while the guard thread polls it.
    std::atomic<bool> taken{false};
    std::thread guard([&] {
      const auto until = std::chrono::steady_clock::now() + bound;
      while (!taken && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (!taken) m_item.postMessage(kGuard, 0, 0);
    });
    CWiFiItem::sMessage message;
    do {
      // Message 0 is a wake without content, so the loop waits on for a real message or the guard.
      message = m_item.takeMessage();
    } while (message.message == 0);
    // Must come before the join, or the join would last until the guard's bound runs out, ten
    // seconds by default.
    taken = true;
    guard.join();
    return message;
  }

  cBoardLogCapture m_log;
  // Declared after the log capture, so it is destroyed first, while the capture still exists.
  CWiFiItem m_item{nullptr};
};

}  // namespace

TEST_F(WifiItem, TheQueueIsFirstInFirstOutAndAWakeWithoutMessageGivesNothing)
{
  m_item.postMessage(WIFI_MESSAGE_IP, 1, 1);
  m_item.postMessage(WIFI_MESSAGE_WPS, 2, 3);
  const CWiFiItem::sMessage first = m_item.takeMessage();
  EXPECT_EQ(first.message, WIFI_MESSAGE_IP);
  EXPECT_EQ(first.lparam, 1u);
  const CWiFiItem::sMessage second = m_item.takeMessage();
  EXPECT_EQ(second.message, WIFI_MESSAGE_WPS);
  EXPECT_EQ(second.wparam, 2u);
  m_item.wakeQueue();
  EXPECT_EQ(m_item.takeMessage().message, 0u);
}

TEST_F(WifiItem, TheTimerRepeatsUntilKilled)
{
  m_item.SetTimer(500);
  // Three ticks from a single SetTimer call show that it repeats; one tick could also come from a
  // one-shot timer.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(next().message, WIFI_MESSAGE_TIMER) << i;
  m_item.KillTimer();
  EXPECT_TRUE(m_log.waitFor("CWiFiItem::SetTimer+ 500mSec"));
  m_item.KillTimer();
  EXPECT_TRUE(m_log.waitFor("CWiFiItem::KillTimer: timer was not started"));
}

TEST_F(WifiItem, ANewTimerStopsTheOld)
{
  m_item.SetTimer(100);
  EXPECT_EQ(next().message, WIFI_MESSAGE_TIMER);
  // An hour-long period: once the old timer is gone, only the guard arrives.
  m_item.SetTimer(3600000);
  // Old ticks may still be queued, so they are drained until 300 ms pass without one. An old 100
  // ms timer still running would keep posting and the guard would not get its turn.
  while (true) {
    const CWiFiItem::sMessage message = next(std::chrono::milliseconds(300));
    if (message.message == kGuard) break;
    // Ticks the old timer posted before it was stopped.
    ASSERT_EQ(message.message, WIFI_MESSAGE_TIMER);
  }
  // One timer runs: one kill stops it, the next finds none.
  m_item.KillTimer();
  m_item.KillTimer();
  EXPECT_TRUE(m_log.waitFor("timer was not started"));
}

TEST_F(WifiItem, TheCardsAddressDecidesTheMessage)
{
  const wchar_t* const card = L"ESP8266 DEVICE 1";
  char ip[17] = {};

  // No adapter for the card: nothing posted, the failure logged.
  iphlp_set_adapter("other", "10.0.0.2", "10.0.0.1");
  // A message wrongly posted here would stay queued and be the first one the loop below takes.
  m_item.UpdateConnectionStatus(card);
  EXPECT_TRUE(m_log.waitFor("Error updating connection status"));

  struct {
    const char* address;
    DWORD wparam;
    DWORD lparam;
    const char* ipAfter;
    const char* line;
  } const rows[] = {
      {"192.168.1.23", 1, 1, "192.168.1.23", "IP SET TO 192.168.1.23"},
      {"169.254.1.2", 1, 0, "192.168.1.23", "AUTO IP DETECTED"},
      {"0.0.0.0", 0, 0, "192.168.1.23", "IP CLEAR"},
      {"1.2.3", 0, 0, "192.168.1.23", "IP CLEAR"},
      {"255.255.255.255", 1, 1, "255.255.255.255", "IP SET TO 255.255.255.255"},
  };
  for (const auto& row : rows) {
    iphlp_set_adapter("ESP8266 DEVICE 1", row.address, "192.168.1.1");
    m_item.UpdateConnectionStatus(card);
    const CWiFiItem::sMessage message = next();
    EXPECT_EQ(message.message, WIFI_MESSAGE_IP) << row.address;
    EXPECT_EQ(message.wparam, row.wparam) << row.address;
    EXPECT_EQ(message.lparam, row.lparam) << row.address;
    m_item.ipText(ip);
    EXPECT_STREQ(ip, row.ipAfter) << row.address;
    EXPECT_TRUE(m_log.waitFor(row.line)) << row.address;
  }
}
