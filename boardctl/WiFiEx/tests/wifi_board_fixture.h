// A simulated board brought up through user_init, with the Wi-Fi module's world scripted by
// the test and the callbacks and log lines recorded; program time runs faster.
#pragma once

#include "boardctl/WiFiEx/tests/firmware_registry.h"
#include "boardctl/WiFiEx/wifi_records.h"
#include "boardctl/boardctl/boardctl.h"
#include "boardctl/bus/board_gpio.h"
#include "boardctl/bus/board_pins.h"
#include "platform/board/sim/cBoardSimulator.h"
#include "platform/clock/clock.h"
#include "platform/iphlp/iphlpapi.h"
#include "testsupport/cBoardLogCapture.h"
#include "testsupport/cBoardUserCalls.h"
#include "testsupport/cDevicePace.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

class WifiBoard : public testing::Test {
protected:
  static constexpr int kKind = 320;
  static constexpr unsigned kTimeScale = 20;

  void SetUp() override
  {
    iphlp_reset();
    cBoardUserCalls::clear();
    ASSERT_TRUE(m_board.start());
    // The library keeps the GPIO handle it opened at load; point it at this board's lines.
    ASSERT_TRUE(gpio_handle_open());
    bringUp();
  }

  // user_init at the device's pace, so that the microcontroller has its own time to answer the
  // link; then the fast clock for the module's timers.
  void bringUp()
  {
    const cDevicePace pace(kTimeScale);
    ASSERT_EQ(user_init(&cBoardUserCalls::callback, &cBoardLogCapture::sink, LOG_LEVEL_DEBUG), 1);
  }

  void TearDown() override
  {
    if (HasFailure()) {
      for (const auto& line : m_log.lines()) std::fprintf(stderr, "%s\n", line.text.c_str());
    }
    user_deinit();
    iphlp_reset();
  }

  static cEsp8266Model::sNetwork network(const std::string& ssid, int rssi, int authMode, const std::string& key,
                                         uint8_t last = 1)
  {
    cEsp8266Model::sNetwork entry;
    entry.ssid = ssid;
    entry.bssid = {0x02, 0x11, 0x22, 0x33, 0x44, last};
    entry.rssi = rssi;
    entry.authMode = authMode;
    entry.key = key;
    return entry;
  }

  static WifiNetConfig config(const std::string& ssid, const std::string& key)
  {
    WifiNetConfig entry{};
    entry.ssidLength = static_cast<uint32_t>(ssid.size());
    std::memcpy(entry.ssid, ssid.data(), ssid.size());
    entry.security = 6;
    entry.encryption = 3;
    std::memcpy(entry.key, key.data(), std::min<size_t>(key.size(), sizeof entry.key));
    return entry;
  }

  static std::string ssidOf(const WifiScanRecord& record)
  {
    return std::string(reinterpret_cast<const char*>(record.ssid), std::min<uint32_t>(record.ssidLength, 32));
  }

  // Whether the Wi-Fi callback delivered the code, waiting with a bound.
  static bool waitWifiCode(int code, size_t times = 1)
  {
    for (int round = 0; round < 200; ++round) {
      const auto calls = cBoardUserCalls::waitFor(countAll() + 1, std::chrono::milliseconds(100));
      if (countCode(calls, code) >= times) return true;
    }
    return false;
  }

  static size_t countCode(const std::vector<cBoardUserCalls::Call>& calls, int code)
  {
    return static_cast<size_t>(std::count(calls.begin(), calls.end(), cBoardUserCalls::Call{_OPERATION_WIFI, code}));
  }

  static size_t countAll() { return cBoardUserCalls::waitFor(0, std::chrono::milliseconds(0)).size(); }

  // The Wi-Fi codes delivered so far, in order.
  static std::vector<int> wifiCodes()
  {
    std::vector<int> codes;
    for (const auto& call : cBoardUserCalls::waitFor(0, std::chrono::milliseconds(0))) {
      if (call.first == _OPERATION_WIFI) codes.push_back(call.second);
    }
    return codes;
  }

  static std::optional<DWORD> registryDword(const wchar_t* name) { return firmware_registry::dword(name); }
  static std::optional<std::wstring> registryText(const wchar_t* name) { return firmware_registry::text(name); }
  static void setRegistryDword(const wchar_t* name, DWORD value) { firmware_registry::setDword(name, value); }

  // The runtime state a runtime power-on leaves: nothing forced, no flash state or error.
  static void expectRuntimePrepared()
  {
    EXPECT_EQ(registryDword(L"ForceUpdate"), std::optional<DWORD>(0));
    EXPECT_EQ(registryDword(L"FlashState"), std::optional<DWORD>(0));
    EXPECT_EQ(registryText(L"FlashError"), std::optional<std::wstring>(L""));
  }

  int radioPin() { return m_board.bus().gpio().level(board_pin(eBoardPinRadioPower, kKind)); }

  cTempDeviceRoot m_root;
  cBoardSimulator m_board{kKind};
  cBoardLogCapture m_log;
};
