#include "boardctl/clb/CMessageQueue.h"
#include "boardctl/usb/tests/usb_fixture.h"
#include "boardctl/usb/usb.h"
#include "platform/storemgr/storemgr.h"
#include "platform/clock/clock.h"
#include "platform/registry/registry.h"
#include "platform/wince/wince.h"
#include "testsupport/cScriptedKeys.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

std::atomic<bool> g_sleeping{false};
std::atomic<unsigned> g_passes{0};

// The device thread asks once per 100 ms pass; counting the questions lets a test wait for
// passes instead of time.
bool sleepingProbe()
{
  ++g_passes;
  return g_sleeping;
}

class DeviceDetection : public UsbBoard {
protected:
  void SetUp() override
  {
    UsbBoard::SetUp();
    clock_set_time_scale(10);
    m_seen = g_queue.posted();
  }

  void TearDown() override
  {
    if (m_thread != nullptr) {
      SetEvent(m_params.terminateEvent);
      EXPECT_EQ(WaitForSingleObject(m_thread, 10000), WAIT_OBJECT_0);
      CloseHandle(m_thread);
      CloseHandle(m_params.terminateEvent);
    }
    clock_set_time_scale(1);
    UsbBoard::TearDown();
  }

  void startThread()
  {
    m_params.terminateEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    m_params.isSleeping = &sleepingProbe;
    m_thread = CreateThread(nullptr, 0, &DevThreadProc, &m_params, 0, nullptr);
    ASSERT_NE(m_thread, nullptr);
  }

  // The next MESSAGE_DEVICE as {wParam, lParam}; {9, 9} when none came within the bound.
  std::pair<DWORD, DWORD> nextDevice()
  {
    if (!scripted_wait_until([&] { return g_queue.posted() > m_seen; })) return {9, 9};
    ++m_seen;
    const sQueuedMessage message = g_queue.get_message();
    EXPECT_EQ(message.id, MESSAGE_DEVICE);
    return {message.wParam, message.lParam};
  }

  // Lets the thread make `count` more passes.
  void passes(unsigned count)
  {
    const unsigned target = g_passes + count;
    ASSERT_TRUE(scripted_wait_until([&] { return g_passes >= target; }));
  }

  bool nothingPosted() const { return g_queue.posted() == m_seen; }

  sDevThreadParams m_params{};
  HANDLE m_thread = nullptr;
  uint64_t m_seen = 0;
};

using Pair = std::pair<DWORD, DWORD>;

TEST_F(DeviceDetection, CardSlotBaselineThenOneReportPerChange)
{
  startThread();
  EXPECT_EQ(nextDevice(), Pair(0, DEVICE_CODE_SD_FIRST));

  m_storage->insertCard();
  EXPECT_EQ(nextDevice(), Pair(1, DEVICE_CODE_SD_SLOT));
  passes(20);
  EXPECT_TRUE(nothingPosted());

  // A blip seen on fewer than three readings is never reported.
  m_bus.gpio().setLevel(SIM_CARD_DETECT_PIN, 1);
  m_bus.gpio().setLevel(SIM_CARD_DETECT_PIN, 0);
  passes(20);
  EXPECT_TRUE(nothingPosted());

  m_storage->removeCard();
  EXPECT_EQ(nextDevice(), Pair(0, DEVICE_CODE_SD_SLOT));
}

TEST_F(DeviceDetection, CardPinReadFailureIsLoggedOnceAndPollingGoesOn)
{
  m_bus.gpio().faults().failNext(ERROR_GEN_FAILURE, 5);
  startThread();
  EXPECT_EQ(nextDevice(), Pair(0, DEVICE_CODE_SD_FIRST));
  // Every failed read came before the card was reported, and the logger keeps the order of
  // its lines: once a line logged now has arrived, so has every line about the failures.
  BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_CORE, "%s", "test: after the card report");
  ASSERT_TRUE(m_log.waitFor("test: after the card report"));
  EXPECT_EQ(m_log.count("cannot read SSP1_CARD_DET"), 1u);
}

TEST_F(DeviceDetection, UsbDiskPresenceIsPolledAndPausedDuringSleep)
{
  startThread();
  EXPECT_EQ(nextDevice(), Pair(0, DEVICE_CODE_SD_FIRST));
  passes(15);  // the USB baseline is taken on the tenth pass

  // The store's own arrival notification posts nothing for a USB disk; the poll does.
  const std::wstring disk = m_storage->insertUsbDisk(L"Stick");
  EXPECT_EQ(nextDevice(), Pair(1, DEVICE_CODE_USB_DISK));

  // Removed while the board sleeps: the poll pauses and re-takes the baseline afterwards.
  g_sleeping = true;
  passes(5);
  m_storage->removeDisk(disk);
  passes(25);
  g_sleeping = false;
  passes(35);
  EXPECT_TRUE(nothingPosted());

  m_storage->insertUsbDisk(L"Stick");
  EXPECT_EQ(nextDevice(), Pair(1, DEVICE_CODE_USB_DISK));
}

TEST_F(DeviceDetection, OpticalDrivesArePostedWhenTheyArriveAndLeave)
{
  startThread();
  EXPECT_EQ(nextDevice(), Pair(0, DEVICE_CODE_SD_FIRST));
  // Enough disks before it that the drive's device name is a long one.
  for (int i = 0; i < 7; ++i) m_storage->addStoreQuietly(L"USBHDProfile", L"", true);
  const std::wstring drive = m_storage->insertOpticalDrive(L"Audio CD");
  ASSERT_EQ(drive, L"DSK10:");
  EXPECT_EQ(nextDevice(), Pair(1, DEVICE_CODE_USB_CD));
  m_storage->removeDisk(drive);
  EXPECT_EQ(nextDevice(), Pair(0, DEVICE_CODE_USB_CD));
}

TEST_F(DeviceDetection, CallbackNamesBecomeDeviceCodes)
{
  struct {
    BOOL present;
    const wchar_t* name;
    DWORD wParam;
    DWORD code;
  } const cases[] = {
      {TRUE, DEV_NAME_USBHD_POLL, 1, DEVICE_CODE_USB_DISK},
      {FALSE, DEV_NAME_CARD_DET, 0, DEVICE_CODE_SD_SLOT},
      {TRUE, DEV_NAME_CARD_BASELINE, 1, DEVICE_CODE_SD_FIRST},
  };
  for (const auto& row : cases) {
    dev_callback(row.present, row.name);
    EXPECT_EQ(nextDevice(), Pair(row.wParam, row.code));
  }
  // Other names, SD cards and USB disks post nothing; a disk that left unseen is not guessed.
  m_storage->insertCard();
  const std::wstring usb = m_storage->insertUsbDisk(L"Stick");
  dev_callback(TRUE, L"COM9:");
  dev_callback(TRUE, L"DSK2:");
  dev_callback(TRUE, usb.c_str());
  dev_callback(FALSE, L"DSK42:");
  EXPECT_TRUE(nothingPosted());
  EXPECT_TRUE(m_log.waitFor("dev_callback: not find device 'DSK42:'"));
}

// A power-interface message as the platform writes it.
std::vector<BYTE> powerMessage(const GUID& deviceClass, const std::wstring& name, bool attached, int cbName = -1)
{
  const size_t nameBytes = name.size() * sizeof(WCHAR);
  std::vector<BYTE> bytes(offsetof(DEVDETAIL, szName) + nameBytes + sizeof(WCHAR), 0);
  DEVDETAIL detail{};
  detail.guidDevClass = deviceClass;
  detail.fAttached = attached ? TRUE : FALSE;
  detail.cbName = cbName >= 0 ? cbName : static_cast<int>(nameBytes);
  std::memcpy(bytes.data(), &detail, offsetof(DEVDETAIL, szName));
  std::memcpy(bytes.data() + offsetof(DEVDETAIL, szName), name.data(), nameBytes);
  return bytes;
}

TEST_F(DeviceDetection, PowerInterfaceNotificationsPassOnlyLeavingDevices)
{
  constexpr GUID kClass = {0xA32942B7, 0x920C, 0x486B, {0xB0, 0xE6, 0x92, 0xA7, 0x02, 0xA9, 0x9B, 0x35}};
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Power\\Interfaces", 0, nullptr,
                           0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::wstring className = L"Generic power-manageable devices";
  RegSetValueEx(key, L"{a32942b7-920c-486b-b0e6-92a702a99b35}", 0, REG_SZ,
                reinterpret_cast<const BYTE*>(className.c_str()),
                static_cast<DWORD>((className.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);

  MSGQUEUEOPTIONS options{sizeof(MSGQUEUEOPTIONS), 0, 0, 864, TRUE};
  HANDLE reader = CreateMsgQueue(L"usb-test-power", &options);
  options.bReadAccess = FALSE;
  HANDLE writer = CreateMsgQueue(L"usb-test-power", &options);
  ASSERT_NE(reader, nullptr);
  ASSERT_NE(writer, nullptr);

  // The optical drive is remembered while it is there, then leaves.
  const std::wstring drive = m_storage->insertOpticalDrive(L"CD");
  dev_callback(TRUE, drive.c_str());
  EXPECT_EQ(nextDevice(), Pair(1, DEVICE_CODE_USB_CD));
  m_storage->removeDisk(drive);

  const std::vector<BYTE> runt(10, 0);
  const std::vector<std::vector<BYTE>> messages = {
      runt,
      powerMessage(kClass, L"DSK9:", false, 300),
      powerMessage(kClass, L"BKL1:", true),
      powerMessage(STORE_MOUNT_GUID, drive, false),
  };
  for (const auto& message : messages) {
    ASSERT_TRUE(WriteMsgQueue(writer, message.data(), static_cast<DWORD>(message.size()), 0, 0));
    ProcessDeviceNotification(reader);
  }
  EXPECT_EQ(nextDevice(), Pair(0, DEVICE_CODE_USB_CD));
  EXPECT_TRUE(nothingPosted());
  EXPECT_TRUE(m_log.waitFor("ProcessDeviceNotification: got runt message (10 bytes)"));
  EXPECT_TRUE(m_log.waitFor("ProcessDeviceNotification: device name longer than 127 characters"));
  EXPECT_TRUE(m_log.waitFor("device 'BKL1:' joining class {a32942b7-920c-486b-b0e6-92a702a99b35} "
                            "('Generic power-manageable devices')"));
  EXPECT_TRUE(m_log.waitFor("device 'DSK3:' leaving class {c1115848-46fd-4976-bde9-d79448457004} "
                            "('<unknown class>')"));
  // An empty queue is a failed read.
  ProcessDeviceNotification(reader);
  EXPECT_TRUE(m_log.waitFor("ProcessDeviceNotification: ReadMsgQueue() failed"));
  CloseMsgQueue(writer);
  CloseMsgQueue(reader);
}

}  // namespace
