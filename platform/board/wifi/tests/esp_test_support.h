// What the Wi-Fi module tests share: the pin sequence boardctl drives, calls of "ESP2:" and a
// fixture with a fresh device root, a fast clock and an empty adapter list.
#pragma once

#include "platform/board/bus/cGpioModel.h"
#include "platform/board/bus/gpio_driver.h"
#include "platform/board/wifi/cEsp8266Model.h"
#include "platform/board/wifi/esp_driver.h"
#include "platform/clock/clock.h"
#include "platform/iphlp/iphlpapi.h"
#include "platform/wince/devices.h"
#include "platform/wince/handles.h"
#include "platform/wince/lasterror.h"
#include "testsupport/cScriptedKeys.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace esptest {

// Pin numbers of the three lines that the tests switch, which differ between the module kinds.
struct sPins {
  DWORD enable, reset, power;
};

inline sPins pinsOf(int kind)
{
  // Every kind but 230 takes the second set, so the fixture's default of 320 gets enable 101,
  // reset 45 and power 46.
  return kind == 230 ? sPins{100, 52, 42} : sPins{101, 45, 46};
}

// The ioctl code carries the level and the input buffer only the pin number; any nonzero level
// sets the pin. The result is dropped, so a refused pin shows only in what the module does next.
inline void drive(cGpioModel& gpio, DWORD pin, int level)
{
  DWORD returned = 0;
  gpio.ioControl(level ? GPIO_IOCTL_SET_PIN : GPIO_IOCTL_CLEAR_PIN, &pin, sizeof pin, nullptr, 0, returned);
}

// boardctl's power-on sequence, without its pauses.
inline void powerOn(cGpioModel& gpio, int kind)
{
  const sPins pins = pinsOf(kind);
  // Reset stays low while power comes up and enable is pulsed, and is released while enable is
  // high. For kind 320 the pins go 45 low, 46 high, 101 low, 101 high, 45 high, 101 low.
  drive(gpio, pins.reset, 0);
  drive(gpio, pins.power, 1);
  drive(gpio, pins.enable, 0);
  drive(gpio, pins.enable, 1);
  drive(gpio, pins.reset, 1);
  drive(gpio, pins.enable, 0);
}

struct sResult {
  bool ok = false;
  DWORD error = 0;
  DWORD returned = 0;
};

// One driver call on a handle of its own, as boardctl makes them.
inline sResult call(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize)
{
  const HANDLE device = CreateFile(L"ESP2:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (device == INVALID_HANDLE_VALUE) return {false, GetLastError(), 0};
  sResult result;
  result.ok = DeviceIoControl(device, code, const_cast<void*>(in), inSize, out, outSize, &result.returned,
                              nullptr) != FALSE;
  // Read before CloseHandle, which may change the thread's last error.
  result.error = result.ok ? 0 : GetLastError();
  CloseHandle(device);
  return result;
}

// Closes its handle at once, so it can be polled without keeping the device open.
inline bool driverOpens()
{
  const HANDLE device = CreateFile(L"ESP2:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (device == INVALID_HANDLE_VALUE) return false;
  CloseHandle(device);
  return true;
}

// The runtime wait boardctl makes after the driver appears.
inline EspRuntimeWait waitRuntime(uint32_t timeoutMs)
{
  const uint32_t in[2] = {8, timeoutMs};
  // Zeroed because the result of the call is dropped: if the device does not open, the caller sees
  // ready as 0.
  EspRuntimeWait reply{};
  call(ESP_IOCTL_WAIT_RUNTIME, in, sizeof in, &reply, sizeof reply);
  return reply;
}

inline std::optional<std::pair<std::string, std::string>> espAdapter()
{
  ULONG size = 0;
  // A null buffer of size 0 only asks for the size. Any answer but an overflow, as when there is
  // nothing to list, counts as no adapter.
  if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW) return std::nullopt;
  std::vector<unsigned char> buffer(size);
  auto* first = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
  if (GetAdaptersInfo(first, &size) != ERROR_SUCCESS) return std::nullopt;
  // The entries live in `buffer`, so the address and then the gateway are returned as copied
  // strings.
  for (const IP_ADAPTER_INFO* at = first; at != nullptr; at = at->Next)
    if (std::string(at->AdapterName) == "ESP8266 DEVICE 1")
      return std::make_pair(std::string(at->IpAddressList.IpAddress.String),
                            std::string(at->GatewayList.IpAddress.String));
  return std::nullopt;
}

inline EspConnectRecord joinRecord(const std::string& ssid, const std::string& key,
                                   std::optional<std::array<uint8_t, 6>> bssid = std::nullopt)
{
  EspConnectRecord record{};
  // Longer text is cut to the field. Shorter text is padded by the zeroed record, but text that
  // fills the field has no terminator.
  memcpy(record.ssid, ssid.data(), std::min(ssid.size(), sizeof record.ssid));
  memcpy(record.key, key.data(), std::min(key.size(), sizeof record.key));
  if (bssid) {
    record.bssidRequired = 1;
    memcpy(record.bssid, bssid->data(), 6);
  }
  return record;
}

class cEspFixture : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    s_scale = clock_time_scale();
    // On a plain build a wait of 60000 ms then takes 1.2 s of host time; a slowdown of 4 lowers
    // the scale to 12.
    clock_set_time_scale(50);
  }
  static void TearDownTestSuite() { clock_set_time_scale(s_scale); }

  void SetUp() override { iphlp_reset(); }
  void TearDown() override
  {
    // The module goes before the adapter list is cleared, so the next test does not start with an
    // entry it left.
    module.reset();
    iphlp_reset();
  }

  // Creates the module without powering it, and keeps the kind so that powerDown picks the
  // matching reset pin.
  void make(int kind = 320)
  {
    m_kind = kind;
    module = std::make_unique<cEsp8266Model>(gpio, kind);
  }

  // Powers on and waits for the runtime, as a normal power-on does.
  void bootRuntime(int kind = 320)
  {
    make(kind);
    powerOn(gpio, kind);
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(scripted_wait_until([] { return driverOpens(); }));
    ASSERT_EQ(waitRuntime(60000).ready, 1u);
  }

  // Pulls only reset low; power and enable stay as they were.
  void powerDown()
  {
    drive(gpio, pinsOf(m_kind).reset, 0);
  }

  static inline unsigned s_scale = 1;
  cTempDeviceRoot root;
  cGpioModel gpio;
  std::unique_ptr<cEsp8266Model> module;
  int m_kind = 320;
};

// Networks differ in BSSID only through `last`, so two access points with one name need different
// values.
inline cEsp8266Model::sNetwork network(const std::string& ssid, int rssi, int authMode, const std::string& key,
                                       uint8_t last = 1)
{
  cEsp8266Model::sNetwork result;
  result.ssid = ssid;
  result.rssi = rssi;
  result.authMode = authMode;
  result.key = key;
  result.bssid = {0x18, 0xFE, 0x34, 0x00, 0x00, last};
  return result;
}

}  // namespace esptest
