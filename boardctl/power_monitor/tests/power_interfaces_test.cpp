// The monitor's queue hears the power-manageable devices of every interface class the
// registry lists: registered at the start (at most 64), stopped at the stop.
#include "boardctl/log/boardlog.h"
#include "boardctl/power_monitor/power_monitor.h"
#include "platform/board/power/power_interfaces.h"
#include "platform/board/sim/cBoardSimulator.h"
#include "platform/clock/clock.h"
#include "platform/registry/registry.h"
#include "platform/storemgr/storemgr.h"
#include "platform/wince/devnotify.h"
#include "testsupport/cBoardLogCapture.h"
#include "testsupport/cScriptedKeys.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const wchar_t* kPowerKey = L"SYSTEM\\CurrentControlSet\\Control\\Power";

// A class of its own for each number.
GUID testClass(unsigned n)
{
  // Only the first field varies: number 1 gives 5EC70001 and number 64 gives 5EC70040.
  return GUID{0x5EC70000u + n, 0x1234, 0x4ABC, {0x8D, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB}};
}

// The class in braces, upper-case as an image lists it, or lower-case.
std::string classText(const GUID& guid, bool lower = false)
{
  // The text takes 38 characters, 32 digits with four dashes and two braces, plus the terminating
  // zero.
  char text[40];
  std::snprintf(text, sizeof text,
                lower ? "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}"
                      : "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                guid.Data1, guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
                guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return text;
}

std::wstring wide(const std::string& text)
{
  // Widens character by character, which is right for the plain ASCII names used here.
  return std::wstring(text.begin(), text.end());
}

// Adds a value under the interface key (made when missing).
void listValue(const std::string& name, DWORD type, const std::vector<BYTE>& data)
{
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, POWER_INTERFACES_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                           nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueEx(key, wide(name).c_str(), 0, type, data.data(), static_cast<DWORD>(data.size())),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

void listClass(const std::string& name, const std::wstring& description)
{
  const auto* bytes = reinterpret_cast<const BYTE*>(description.c_str());
  // The size of a REG_SZ value includes its terminating zero, so "Audio" is stored as six wide
  // characters.
  listValue(name, REG_SZ, std::vector<BYTE>(bytes, bytes + (description.size() + 1) * sizeof(wchar_t)));
}

// Registrations of any class but the device thread's store class.
size_t powerRegistrations()
{
  // Subtracting the store class keeps the figure independent of whether the device thread has
  // registered for it yet.
  return wince_device_notifications_open() - wince_device_notifications_open(&STORE_MOUNT_GUID);
}

// A legacy board (the link is down, so the kind reads 0) whose image lists its classes.
class PowerInterfaces : public testing::Test {
protected:
  void SetUp() override
  {
    clock_set_time_scale(20);
    log_level_set(LOG_LEVEL_DEBUG);
    m_log.start();
    // The baseline from before the monitor starts; the tests compare against it instead of
    // assuming zero.
    m_before = powerRegistrations();
  }

  void TearDown() override
  {
    // Also runs after a test that has already stopped the monitor; a second stop is harmless.
    power_monitor_stop();
    // The refusal set up for class 3 lives outside the fixture, so it is lifted here for the tests
    // that follow.
    wince_device_notifications_fail(testClass(3), ERROR_SUCCESS);
    clock_set_time_scale(1);
  }

  // Starts the monitor and waits until its thread listens.
  void start()
  {
    ASSERT_TRUE(power_monitor_init(nullptr, nullptr));
    // The capture keeps the lines of earlier starts, so the nth start has to wait for the nth such
    // line; waiting for just one would return at once on a restart.
    ASSERT_TRUE(m_log.waitFor("MonThreadProc+ uADCHigh:", ++m_starts));
  }

  cTempDeviceRoot m_root;
  cBoardLogCapture m_log;
  cBoardSimulator m_board{300};
  size_t m_before = 0;
  size_t m_starts = 0;
};

}  // namespace

TEST_F(PowerInterfaces, EveryListedClassIsRegisteredUntilTheStopAndFailuresAreSkipped)
{
  // Listed in lower case, while the other test classes are in upper case: both spellings have to
  // be recognised.
  listClass(classText(testClass(1), true), L"Backlight");
  const DWORD number = 1;
  // The name is a proper class and only the value type is wrong, so a missing registration can
  // come from the type check alone.
  listValue(classText(testClass(2)), REG_DWORD, std::vector<BYTE>(reinterpret_cast<const BYTE*>(&number),
                                                                   reinterpret_cast<const BYTE*>(&number) + 4));
  listClass("Battery", L"not a class");
  listClass("{" + std::string(200, 'A') + "}", L"too long a name");
  listClass(classText(testClass(3)), L"Refused");
  listClass(classText(testClass(4)), L"Audio");
  // Set before the start, because the registrations are made while the monitor starts. Class 3 is
  // well formed, so it gets as far as the registration call and fails there.
  wince_device_notifications_fail(testClass(3), ERROR_NOT_ENOUGH_MEMORY);
  start();

  struct {
    GUID guid;
    size_t registrations;
  } const rows[] = {
      {POWER_CLASS_GENERIC, 1}, {POWER_CLASS_BLOCK, 1}, {POWER_CLASS_NDIS, 1}, {testClass(1), 1},
      {testClass(2), 0},        {testClass(3), 0},      {testClass(4), 1},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(wince_device_notifications_open(&row.guid), row.registrations) << classText(row.guid);
  }
  // Five are the three classes the simulated board lists plus test classes 1 and 4. The total also
  // catches a registration made for one of the malformed names, which the rows cannot ask about.
  EXPECT_EQ(powerRegistrations(), m_before + 5);

  const std::string badType = "RequestPMDeviceNotifications: invalid type for value '" + classText(testClass(2)) + "'";
  const std::string notAClass = "RequestPMDeviceNotifications: RequestDeviceNotifications('Battery') failed";
  const std::string refused =
      "RequestPMDeviceNotifications: RequestDeviceNotifications('" + classText(testClass(3)) + "') failed";
  EXPECT_TRUE(m_log.waitFor(badType));
  // The levels differ: a wrong value type is an error, while a name that is no class and a refused
  // registration are logged at debug level.
  EXPECT_EQ(m_log.levelOf(badType), LOG_LEVEL_ERROR);
  EXPECT_TRUE(m_log.waitFor(notAClass));
  EXPECT_EQ(m_log.levelOf(notAClass), LOG_LEVEL_DEBUG);
  EXPECT_TRUE(m_log.waitFor(refused));
  EXPECT_TRUE(m_log.waitFor("RequestPMDeviceNotifications: RequestDeviceNotifications('<name too long>') failed"));
  EXPECT_EQ(m_log.levelOf(refused), LOG_LEVEL_DEBUG);

  // What a registered class announces reaches the monitor's queue.
  wince_announce_device(testClass(1), L"BKL1:", false);
  // The description in the line is the data of the registry value, here the one listed with class
  // 1.
  EXPECT_TRUE(m_log.waitFor("ProcessDeviceNotification: device 'BKL1:' leaving class " +
                            classText(testClass(1), true) + " ('Backlight')"));

  power_monitor_stop();
  for (const auto& row : rows) EXPECT_EQ(wince_device_notifications_open(&row.guid), 0u) << classText(row.guid);
  EXPECT_EQ(powerRegistrations(), m_before);
}

// The table holds 64 registrations: a 65th class is left unregistered; failed values take no
// place in it.
TEST_F(PowerInterfaces, AtMostSixtyFourClassesAreRegistered)
{
  // Removes the classes the simulated board lists, so that the 65 test classes alone compete for
  // the 64 places; listClass creates the key again.
  ASSERT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, POWER_INTERFACES_KEY), ERROR_SUCCESS);
  // If this failing name took a place, only 63 would be left and the loop below would miss a
  // class.
  listClass("Battery", L"not a class");
  for (unsigned n = 0; n < 65; ++n) listClass(classText(testClass(n)), L"Class " + std::to_wstring(n));
  start();
  for (unsigned n = 0; n < 64; ++n) {
    const GUID listed = testClass(n);
    EXPECT_EQ(wince_device_notifications_open(&listed), 1u) << n;
  }
  const GUID last = testClass(64);
  EXPECT_EQ(wince_device_notifications_open(&last), 0u);
  EXPECT_EQ(powerRegistrations(), m_before + 64);
  // Class 64 is left out without a failure line, unlike a class whose registration was tried and
  // refused.
  EXPECT_EQ(m_log.count("RequestDeviceNotifications('" + classText(last) + "') failed"), 0u);

  power_monitor_stop();
  EXPECT_EQ(powerRegistrations(), m_before);
}

TEST_F(PowerInterfaces, WithoutTheInterfaceKeyNothingIsRegisteredAndTheMonitorRuns)
{
  struct {
    const char* what;
    const wchar_t* removed;  // the key taken away
    bool emptyInterfaces;
  } const rows[] = {
      {"no power key", kPowerKey, false},
      {"no interface key", POWER_INTERFACES_KEY, false},
      {"an empty interface key", POWER_INTERFACES_KEY, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, row.removed), ERROR_SUCCESS);
    // Puts the key back without values, so this round differs from the one before only in that the
    // key exists.
    if (row.emptyInterfaces) {
      HKEY key = nullptr;
      ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, POWER_INTERFACES_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                               &key, nullptr),
                ERROR_SUCCESS);
      RegCloseKey(key);
    }
    start();
    EXPECT_EQ(powerRegistrations(), m_before);
    // A missing or empty key is passed over silently. The capture spans all rounds, so a line from
    // an earlier one would fail here as well.
    EXPECT_EQ(m_log.count("RequestPMDeviceNotifications"), 0u);
    power_monitor_stop();
    // Each round ends the thread it started, so there must be as many end lines as starts.
    ASSERT_TRUE(m_log.waitFor("MonThreadProc-", m_starts));
    // Restores the listing, since the next round asserts that the key it deletes exists.
    sim_list_power_interfaces();
  }
}

// A real start on the simulated board hears disks come and go through the block-device class.
TEST_F(PowerInterfaces, OnTheSimulatedBoardADiskLeavingReachesTheMonitor)
{
  start();
  for (const GUID& powerClass : {POWER_CLASS_GENERIC, POWER_CLASS_BLOCK, POWER_CLASS_NDIS}) {
    EXPECT_EQ(wince_device_notifications_open(&powerClass), 1u) << classText(powerClass);
  }
  // The drive goes in only after the start, when the block class is registered and its arrival can
  // be heard.
  const std::wstring drive = m_board.storage().insertOpticalDrive(L"CD");
  const std::string name(drive.begin(), drive.end());
  const std::string blockClass = " class {8dd679ce-8ab4-43c8-a14a-ea4963faa715} ('Power-manageable block devices')";
  // Seeing the arrival before the disk is removed shows that both announcements are handled, in
  // that order.
  EXPECT_TRUE(m_log.waitFor("ProcessDeviceNotification: device '" + name + "' joining" + blockClass));
  m_board.storage().removeDisk(drive);
  EXPECT_TRUE(m_log.waitFor("ProcessDeviceNotification: device '" + name + "' leaving" + blockClass));
}
