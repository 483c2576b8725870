// What the Wi-Fi worker tests share: the spoken-report fixture (device root, message rows,
// transcript, quick clock), a simulated board brought up through user_init whose Wi-Fi
// notifications reach onWifiEvent as the program's user callback delivers them, scripted
// keys, and a log capture. Each test ends with the module off and the stack's thread joined.
#pragma once

#include "app/keyboard/kbd.h"
#include "app/settings/cSettingsRuntime.h"
#include "boardctl/boardctl/boardctl.h"
#include "boardctl/bus/board_gpio.h"
#include "boardctl/clb/user_clb.h"
#include "connectivity/wifi_bt_if/WiFiConnectorContextStack.h"
#include "connectivity/wifi_bt_if/wifi_worker.h"
#include "platform/board/sim/cBoardSimulator.h"
#include "platform/clock/slow_build.h"
#include "platform/iphlp/iphlpapi.h"
#include "sound/messages/tests/spoken_fixture.h"
#include "testsupport/cBoardLogCapture.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cScriptedKeys.h"

#include <algorithm>
#include <future>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace wifi_test {

using spoken_test::Ids;

// Notifications the test keeps from the worker, to stand for a board that never sends them.
inline std::atomic<int> g_droppedCode{0};

// Ends a test that ran the Wi-Fi worker on the simulated board: the connector's users and its
// idle thread, the module, the latches, a left key, the board and the IP watcher.
inline void releaseWifiBoard()
{
  WiFiConnectorContextStack& stack = WiFiConnectorContextStack::getInstance();
  stack.power_off("test end");
  stack.shutdown();
  wifiModulePowerOff();
  wifiResetCancelling();
  kbd_take_pending_key();
  user_deinit();
  iphlp_reset();
}

inline void deliverToWorker(int operation, int data)
{
  if (operation == _OPERATION_WIFI && data != g_droppedCode) onWifiEvent(data);
}

// The program's clock runs 5 times faster than the host's: a busy host's stalls then stay well
// within the worker's limits of seconds, while a wait of a program minute takes 12 s.
class cWifiTest : public spoken_test::cSpokenTest {
protected:
  static constexpr int kKind = 320;
  // The host-time bound on a wait for the worker's next state.
  static std::chrono::milliseconds waitBound() { return clock_host_bound(std::chrono::seconds(60)); }

  explicit cWifiTest(unsigned timeScale = 5) : cSpokenTest(timeScale)
  {
    known({"WIFI_CONN_TO", "CANCELLED_1", "CONNECT_ERROR", "ERROR", "NO_NETWORKS", "WIFI_OFF", "SUCCESSFULLY",
           "SIGNAL_LEVEL", "WIFI_MAC", "WIFI_IP", "WIFI_NOT_ENQ", "WIFI_NOPREFFERED", "SILENCE"});
    kbd_init();
    g_droppedCode = 0;
    iphlp_reset();
    settings().setInt("enable_wifi", 1, true);
    settings().setInt("wifi_off_after", 60, true);
    settings().cleanPrefferedNets();
  }

  void SetUp() override
  {
    ASSERT_TRUE(m_board.start());
    ASSERT_TRUE(gpio_handle_open());
    ASSERT_EQ(user_init(&deliverToWorker, &cBoardLogCapture::sink, LOG_LEVEL_DEBUG), 1);
    wifiResetCancelling();
  }

  void TearDown() override
  {
    if (HasFailure()) {
      for (const auto& line : m_log.lines()) std::fprintf(stderr, "%s\n", line.text.c_str());
    }
    releaseWifiBoard();
  }

  static cSettingsRuntime& settings() { return *cSettingsRuntime::getInstance(true); }

  static cEsp8266Model::sNetwork network(const std::string& ssid, const std::string& key, uint8_t last = 1,
                                         int rssi = -60)
  {
    cEsp8266Model::sNetwork entry;
    entry.ssid = ssid;
    entry.bssid = {0x02, 0x11, 0x22, 0x33, 0x44, last};
    entry.rssi = rssi;
    entry.authMode = key.empty() ? 0 : 3;
    entry.key = key;
    return entry;
  }

  static WifiNetConfig config(const std::string& ssid, const std::string& key)
  {
    WifiNetConfig entry{};
    entry.ssidLength = static_cast<uint32_t>(ssid.size());
    std::memcpy(entry.ssid, ssid.data(), std::min<size_t>(ssid.size(), sizeof entry.ssid));
    entry.security = key.empty() ? 0 : 6;
    entry.encryption = key.empty() ? 0 : 3;
    std::memcpy(entry.key, key.data(), std::min<size_t>(key.size(), sizeof entry.key));
    return entry;
  }

  // Hands the module one visible network and makes it the worker's preferred list.
  void homeNetwork(const std::string& ssid = "Home", const std::string& key = "secret123")
  {
    m_board.wifi().setNetworks({network(ssid, key)});
    wifiSetPrefferedList({config(ssid, key)}, false);
  }

  // Presses and releases a key, leaving its code in the mailbox.
  void key(uint16_t word)
  {
    m_keys.press(word);
    m_keys.release();
  }

  // Waits with a bound until a log line containing `text` was written.
  bool logged(const std::string& text)
  {
    return scripted_wait_until([&] { return m_log.contains(text); }, std::chrono::seconds(60));
  }

  cBoardSimulator m_board{kKind};
  cBoardLogCapture m_boardLog;
  cLogCapture m_log;
  cScriptedKeys m_keys;
};

}  // namespace wifi_test
