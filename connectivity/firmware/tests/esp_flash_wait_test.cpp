// The wait for the module driver: its device name from the registry, and a driver that never
// appears within the bound.
#include "connectivity/firmware/esp_flash.h"

#include "platform/clock/clock.h"
#include "platform/registry/registry.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

namespace {

void setIndex(const wchar_t* keyName, DWORD index)
{
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, keyName, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueEx(key, L"Index", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&index), sizeof index);
  RegCloseKey(key);
}

}  // namespace

TEST(EspFlashWait, TheDriverIsNamedByItsRegistryIndex)
{
  cTempDeviceRoot root;
  EXPECT_EQ(EspDriverDeviceName(), L"ESP2:");
  setIndex(L"Drivers\\BuiltIn\\ESP", 4);
  EXPECT_EQ(EspDriverDeviceName(), L"ESP4:");
  // The SDIO client driver's entry comes first.
  setIndex(L"Drivers\\SDCARD\\ClientDrivers\\Custom\\MANF-6666-CARDID-1111-FUNC-1", 7);
  EXPECT_EQ(EspDriverDeviceName(), L"ESP7:");
}

TEST(EspFlashWait, ADriverThatNeverAppearsEndsTheWaitAtItsBound)
{
  cTempDeviceRoot root;
  cLogCapture log;
  clock_set_time_scale(20);
  EspFlashStatus status{};
  status.flashState = 77;
  const uint32_t started = GetTickCount();
  EXPECT_FALSE(EspWaitFlashDone(2000, status));
  EXPECT_GE(GetTickCount() - started, 2000u);
  EXPECT_EQ(status.flashState, 77u);
  EXPECT_TRUE(log.contains("EspWaitFlashDone: CreateFile(ESP2:) failed: 2"));
}
