/*
 * Checks the power interface classes from both sides: as values in the registry and as the class
 * under which disks are announced. Each test first sets up a temporary device root and then builds
 * a simulator, whose constructor does the listing. The first test reads the key back by
 * enumeration, the second listens on a message queue while disks are inserted and removed.
 */
#include "platform/board/power/power_interfaces.h"
#include "platform/board/sim/cBoardSimulator.h"
#include "platform/registry/registry.h"
#include "platform/storemgr/storemgr.h"
#include "platform/wince/wince.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The values under the power manager's interface key, name and description, in order.
std::vector<std::pair<std::wstring, std::wstring>> listedClasses()
{
  std::vector<std::pair<std::wstring, std::wstring>> listed;
  HKEY key = nullptr;
  // A key that cannot be opened gives an empty list, which the size check in the test then
  // reports.
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, POWER_INTERFACES_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) return listed;
  for (DWORD index = 0;; ++index) {
    wchar_t name[64];
    // Both sizes are overwritten by the call with what it returned, so they are set afresh on each
    // turn.
    DWORD chars = 64;
    wchar_t data[64];
    DWORD size = sizeof data;
    if (RegEnumValue(key, index, name, &chars, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size) !=
        ERROR_SUCCESS) {
      break;
    }
    listed.emplace_back(name, data);
  }
  RegCloseKey(key);
  return listed;
}

struct sNotice {
  GUID deviceClass{};
  bool attached = false;
  std::wstring name;
};

// The next notification of the queue; an empty name when none came within the bound.
sNotice next(HANDLE queue)
{
  // The zeroed WCHAR beyond the 864 bytes offered to the read keeps szName terminated even when a
  // message fills them all.
  std::vector<BYTE> buffer(864 + sizeof(WCHAR), 0);
  DWORD bytes = 0, flags = 0;
  // Waits up to five seconds.
  if (!ReadMsgQueue(queue, buffer.data(), 864, &bytes, 5000, &flags)) return {};
  const auto* detail = reinterpret_cast<const DEVDETAIL*>(buffer.data());
  return {detail->guidDevClass, detail->fAttached != FALSE, detail->szName};
}

}  // namespace

TEST(SimPowerInterfaces, TheBoardListsItsClassesBesideWhatTheKeyHeld)
{
  cTempDeviceRoot root;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, POWER_INTERFACES_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                           nullptr),
            ERROR_SUCCESS);
  const std::wstring mine = L"Someone's class";
  RegSetValueEx(key, L"{11111111-2222-3333-4444-555555555555}", 0, REG_SZ,
                reinterpret_cast<const BYTE*>(mine.c_str()), static_cast<DWORD>((mine.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);

  // A second board on the same root lists them again without doubling them.
  for (int board = 0; board < 2; ++board) {
    // The board is built and destroyed on each turn; start() is not needed, as the constructor
    // lists the classes.
    cBoardSimulator simulator(300);
    const auto listed = listedClasses();
    // One value of the test's own and three of the board's; the second turn must find the same
    // four.
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[0].second, mine);
    EXPECT_EQ(listed[1], std::make_pair(std::wstring(L"{A32942B7-920C-486B-B0E6-92A702A99B35}"),
                                        std::wstring(L"Generic power-manageable devices")));
    EXPECT_EQ(listed[2], std::make_pair(std::wstring(L"{8DD679CE-8AB4-43C8-A14A-EA4963FAA715}"),
                                        std::wstring(L"Power-manageable block devices")));
    EXPECT_EQ(listed[3], std::make_pair(std::wstring(L"{98C5250D-C29A-4985-AE5F-AFE5367E5006}"),
                                        std::wstring(L"Power-manageable NDIS miniports")));
  }
}

// Whoever listens on the block-device class hears disks come and go, as on the store class.
TEST(SimPowerInterfaces, DisksComeAndGoAsPowerManageableBlockDevices)
{
  cTempDeviceRoot root;
  cBoardSimulator simulator(320);
  // No limit on the number of messages, 864 bytes at most for each, and a handle for reading.
  MSGQUEUEOPTIONS options{sizeof(MSGQUEUEOPTIONS), 0, 0, 864, TRUE};
  HANDLE queue = CreateMsgQueue(nullptr, &options);
  // FALSE asks only for changes from now on, so disks already present send nothing and the first
  // notice is the card's.
  HANDLE registration = RequestDeviceNotifications(&POWER_CLASS_BLOCK, queue, FALSE);
  ASSERT_NE(registration, nullptr);

  simulator.storage().insertCard(L"Card");
  const std::wstring drive = simulator.storage().insertOpticalDrive(L"CD");
  simulator.storage().removeDisk(drive);
  simulator.storage().removeCard();
  // The order matters: the drive goes before the card, and the notices must come in the same
  // sequence.
  const std::vector<std::pair<std::wstring, bool>> expected = {
      {L"DSK2:", true}, {drive, true}, {drive, false}, {L"DSK2:", false}};
  for (const auto& [name, attached] : expected) {
    const sNotice notice = next(queue);
    EXPECT_EQ(notice.name, name);
    EXPECT_EQ(notice.attached, attached);
    EXPECT_EQ(std::memcmp(&notice.deviceClass, &POWER_CLASS_BLOCK, sizeof(GUID)), 0);
  }
  // The queue is signalled while it holds a message, so a timeout proves that no fifth notice
  // came.
  EXPECT_EQ(WaitForSingleObject(queue, 0), WAIT_TIMEOUT);
  StopDeviceNotifications(registration);
  CloseMsgQueue(queue);
}
