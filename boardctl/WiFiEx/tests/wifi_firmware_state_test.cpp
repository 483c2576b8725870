// The firmware handshake values around the power-ons: a forced update keeps its flash state
// through a cold programming power-on, a runtime power-on clears everything but the version.
#include "boardctl/WiFiEx/wifi_firmware_state.h"

#include "boardctl/log/boardlog.h"
#include "platform/registry/registry.h"
#include "testsupport/cBoardLogCapture.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Seeds the firmware handshake values in the registry, runs the power-on functions on them, then
// checks what is stored and logged. The two write helpers and the read helper work on this one
// key, so a test sees just what the functions under test left there. gtest builds a new fixture
// for each test, with its own device root and log capture.
const wchar_t* const kKey = L"SOFTWARE\\VOCAMOR\\ESP8266\\Firmware";

class WifiFirmwareState : public testing::Test {
protected:
  void SetUp() override
  {
    log_level_set(LOG_LEVEL_DEBUG);
    m_log.start();
  }

  // The ASSERT ends only this helper when the key can't be created; the test itself runs on and
  // fails at its later checks.
  static void set(const wchar_t* name, DWORD value)
  {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
    RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
  }

  static void setBinary(const wchar_t* name, const std::string& bytes)
  {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
    RegSetValueEx(key, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
    RegCloseKey(key);
  }

  // A missing key or value gives nullopt, so an expected 0 passes only when a zero was really
  // stored.
  static std::optional<DWORD> get(const wchar_t* name)
  {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    DWORD value = 0;
    DWORD size = sizeof value;
    DWORD type = 0;
    const LONG status = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? std::optional<DWORD>(value) : std::nullopt;
  }

  cTempDeviceRoot m_root;
  cBoardLogCapture m_log;
};

}  // namespace

TEST_F(WifiFirmwareState, AForcedUpdateKeepsItsFlashStateThroughAColdProgrammingPowerOn)
{
  set(L"ForceUpdate", 1);
  set(L"FlashState", 1);
  WifiFirmwareClearFlashStateOnColdPowerOn();
  EXPECT_EQ(get(L"FlashState"), std::optional<DWORD>(1));
  EXPECT_TRUE(m_log.waitFor("ForceUpdate=1, keep FlashState for programming"));

  set(L"ForceUpdate", 0);
  // FlashState is still 1 from the first half, so the changed ForceUpdate alone decides that it is
  // cleared now.
  WifiFirmwareClearFlashStateOnColdPowerOn();
  EXPECT_EQ(get(L"FlashState"), std::optional<DWORD>(0));
  EXPECT_TRUE(m_log.waitFor("cold power-on, stale FlashState cleared"));
}

TEST_F(WifiFirmwareState, ARuntimePowerOnClearsTheHandshakeButNotTheVersion)
{
  // Binary data of four bytes or more counts as a number.
  setBinary(L"ForceUpdate", std::string("\x02\x00\x00\x00\x09", 5));
  set(L"FlashState", 3);
  set(L"CurrentVersion", 1234);
  // The five bytes 02 00 00 00 09 read as 2: the first four count, low byte first, and the fifth
  // is ignored. The old values in the log line show that they were read before being cleared.
  WifiFirmwarePrepareRuntimePowerOn("test");
  EXPECT_EQ(get(L"ForceUpdate"), std::optional<DWORD>(0));
  EXPECT_EQ(get(L"FlashState"), std::optional<DWORD>(0));
  EXPECT_EQ(get(L"CurrentVersion"), std::optional<DWORD>(1234));
  EXPECT_TRUE(m_log.waitFor(
      "runtime power-on prepared reason=test oldForceValid=1 oldForce=2 oldFlashValid=1 oldFlash=3"));
}

TEST_F(WifiFirmwareState, OnlyAValidCachedVersionCounts)
{
  struct {
    std::optional<DWORD> stored;
    bool valid;
  } const rows[] = {{std::nullopt, false}, {0, false}, {1, true}, {0xFFFE, true}, {0xFFFF, false}};
  for (const auto& row : rows) {
    // Removes the previous row's value; otherwise the nullopt case could find a stored version.
    WifiFirmwareDeleteVersionCache();
    if (row.stored) set(L"CurrentVersion", *row.stored);
    // Starts at a value no row stores, so the 0 expected for invalid rows proves that the function
    // writes its output even when it returns false.
    DWORD version = 77;
    EXPECT_EQ(WifiFirmwareCachedVersion(version), row.valid) << row.stored.value_or(~0u);
    EXPECT_EQ(version, row.valid ? *row.stored : 0u);
  }
  // A short binary value is no number.
  setBinary(L"CurrentVersion", std::string("\x05\x00", 2));
  DWORD version = 0;
  EXPECT_FALSE(WifiFirmwareCachedVersion(version));
}
