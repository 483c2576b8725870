/*
 * Drives the simulated disks from both ends: cSimStorage plugs and pulls them, while the device,
 * store, partition and message-queue calls show what a program would see. The fixture gives each
 * test a fresh device root, pin model and storage, so device numbers start again at DSK3:. Volume
 * contents are checked through the device root, since a volume is a folder there. The last test
 * uses none of the disks and covers the dial-up calls through the shared modem object.
 */
#include "platform/board/bus/cGpioModel.h"
#include "platform/storemgr/cDialUpModem.h"
#include "platform/board/storage/cSimStorage.h"
#include "platform/storemgr/ras.h"
#include "platform/storemgr/sd_identity.h"
#include "platform/storemgr/storemgr.h"
#include "platform/wince/wince.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class SimStorage : public testing::Test {
protected:
  // Gathers the legacy names that match the pattern, in the order the search gives them. A pattern
  // without a match yields an empty list, because the search then has no handle to step or close.
  std::vector<std::wstring> devices(const wchar_t* pattern)
  {
    std::vector<std::wstring> names;
    DEVMGR_DEVICE_INFORMATION info{};
    HANDLE search = FindFirstDevice(DeviceSearchByLegacyName, pattern, &info);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      names.push_back(info.szLegacyName);
    } while (FindNextDevice(search, &info));
    EXPECT_TRUE(FindClose(search));
    return names;
  }

  // The order of these members matters: they are destroyed in reverse, so the storage can still
  // move folders back while the root exists, and its pin model outlives it.
  cTempDeviceRoot m_root;
  cGpioModel m_gpio;
  cSimStorage m_storage{&m_gpio};
};

TEST_F(SimStorage, DisksAreStoresWithProfilesAndVolumeFolders)
{
  EXPECT_EQ(m_gpio.level(SIM_CARD_DETECT_PIN), 1);
  m_storage.insertCard(L"SD");
  EXPECT_EQ(m_gpio.level(SIM_CARD_DETECT_PIN), 0);
  // Plugged in unmounted, which is why the mount count and the mounted attribute are expected to
  // be zero below, though the volume still has its name and folder.
  const std::wstring usb = m_storage.insertUsbDisk(L"Stick", 0x77, false);
  EXPECT_EQ(devices(L"DSK*"), (std::vector<std::wstring>{L"DSK1:", L"DSK2:", L"DSK3:"}));
  // Matching ignores case, and the question mark stands for the one digit.
  EXPECT_EQ(devices(L"dsk?:"), (std::vector<std::wstring>{L"DSK1:", L"DSK2:", L"DSK3:"}));
  EXPECT_TRUE(devices(L"COM*").empty());
  EXPECT_TRUE(std::filesystem::is_directory(m_root.hostPath("/Stick")));

  HANDLE store = OpenStore(usb.c_str());
  ASSERT_NE(store, INVALID_HANDLE_VALUE);
  STOREINFO info{};
  ASSERT_TRUE(GetStoreInfo(store, &info));
  EXPECT_STREQ(info.szProfile, L"USBHDProfile");
  EXPECT_EQ(info.dwMountCount, 0u);
  PARTINFO partition{};
  HANDLE partitions = FindFirstPartition(store, &partition);
  ASSERT_NE(partitions, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(partition.szVolumeName, L"Stick");
  EXPECT_EQ(partition.dwAttributes & PARTITION_ATTRIBUTE_MOUNTED, 0u);
  // The disk has a single partition, so the first step onward already ends the search.
  EXPECT_FALSE(FindNextPartition(partitions, &partition));
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  FindClose(partitions);

  // A store that left answers no more.
  EXPECT_TRUE(m_storage.removeDisk(usb));
  // The handle opened before the removal can still be closed, but its queries fail as not ready; a
  // new open fails differently, because the name is gone.
  EXPECT_FALSE(GetStoreInfo(store, &info));
  EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
  CloseHandle(store);
  EXPECT_EQ(OpenStore(usb.c_str()), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(SimStorage, RemovedVolumesFilesAreUnreachableUntilTheyComeBack)
{
  m_storage.insertCard(L"SD");
  const std::wstring usb = m_storage.insertUsbDisk(L"Stick");
  m_root.writeFile("/SD/book/a.mp3", "card");
  m_root.writeFile("/Stick/b.mp3", "stick");

  m_storage.removeCard();
  EXPECT_TRUE(m_storage.removeDisk(usb));
  EXPECT_FALSE(m_root.exists("/SD"));
  EXPECT_FALSE(m_root.exists("/Stick"));

  m_storage.insertCard(L"SD");
  // The stick returns under a new device name, DSK4: after DSK3:, so its files are matched by
  // volume name and not by device.
  m_storage.insertUsbDisk(L"Stick");
  EXPECT_EQ(m_root.readFile("/SD/book/a.mp3"), "card");
  EXPECT_EQ(m_root.readFile("/Stick/b.mp3"), "stick");
}

TEST_F(SimStorage, AVolumeOutAtTheEndIsPutBack)
{
  {
    // A second storage with a shorter life than the fixture's, made without a pin model. Leaving
    // the scope runs its destructor while the root is still there to be inspected.
    cSimStorage storage;
    storage.insertCard(L"Card");
    m_root.writeFile("/Card/a.txt", "kept");
    storage.removeCard();
    EXPECT_FALSE(m_root.exists("/Card"));
  }
  EXPECT_EQ(m_root.readFile("/Card/a.txt"), "kept");
}

TEST_F(SimStorage, ArrivalsAndDeparturesAreAnnounced)
{
  // Opened for reading, with messages of up to 552 bytes.
  MSGQUEUEOPTIONS options{sizeof(MSGQUEUEOPTIONS), 0, 0, 552, TRUE};
  HANDLE queue = CreateMsgQueue(nullptr, &options);
  // FALSE asks for changes from now on, so the internal card that is already attached sends
  // nothing. Only the store class is requested, so the block-device announcements of the same disk
  // stay out of the queue.
  HANDLE registration = RequestDeviceNotifications(&STORE_MOUNT_GUID, queue, FALSE);
  ASSERT_NE(registration, nullptr);
  const std::wstring drive = m_storage.insertOpticalDrive(L"CD");
  m_storage.removeDisk(drive);
  // The queue keeps the order of events: arrival first, then departure.
  for (const bool attached : {true, false}) {
    // One zero character beyond the largest message keeps szName terminated even when a message
    // fills all 552 bytes.
    std::vector<BYTE> buffer(552 + sizeof(WCHAR), 0);
    DWORD bytes = 0, flags = 0;
    ASSERT_TRUE(ReadMsgQueue(queue, buffer.data(), 552, &bytes, 1000, &flags));
    const auto* detail = reinterpret_cast<const DEVDETAIL*>(buffer.data());
    EXPECT_EQ(detail->fAttached != 0, attached);
    EXPECT_EQ(std::wstring(detail->szName), drive);
  }
  StopDeviceNotifications(registration);
  CloseMsgQueue(queue);
}

TEST_F(SimStorage, CardIdentificationTellsItsSizeFirst)
{
  m_storage.insertCard(L"SD", sSdIdentity{"MID", "SERIAL", SERIALNUM_INVALID, false});
  HANDLE card = CreateFile(L"DSK2:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(card, INVALID_HANDLE_VALUE);
  // 16 bytes hold the size but not the answer: the header's four DWORDs alone fill them, so the
  // call has to fail and report what it needs.
  DWORD small[4] = {};
  DWORD returned = 0;
  EXPECT_FALSE(DeviceIoControl(card, IOCTL_DISK_GET_STORAGEID, nullptr, 0, small, sizeof small, &returned, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  const DWORD needed = small[0];
  // 4 and 7 are the lengths of "MID" and "SERIAL" with their terminating zeros.
  EXPECT_EQ(needed, sizeof(STORAGE_IDENTIFICATION) + 4 + 7);
  std::vector<char> answer(needed);
  ASSERT_TRUE(DeviceIoControl(card, IOCTL_DISK_GET_STORAGEID, nullptr, 0, answer.data(), needed, &returned, nullptr));
  STORAGE_IDENTIFICATION head{};
  std::memcpy(&head, answer.data(), sizeof head);
  EXPECT_EQ(head.dwFlags, SERIALNUM_INVALID);
  EXPECT_STREQ(answer.data() + head.dwManufactureIDOffset, "MID");
  EXPECT_STREQ(answer.data() + head.dwSerialNumOffset, "SERIAL");
  CloseHandle(card);
}

TEST_F(SimStorage, RemoteAccessListsNeedTheirSize)
{
  cDialUpModem& modem = cDialUpModem::instance();
  // The modem is one object for the whole process, so the test first clears what earlier use may
  // have left.
  modem.reset();
  DWORD size = 0, count = 0;
  // With no device to list, a size of zero is enough and the call succeeds; once the modem is
  // plugged in, the same call fails and writes the size needed, which the third call then uses.
  EXPECT_EQ(RasEnumDevices(nullptr, &size, &count), ERROR_SUCCESS);
  EXPECT_EQ(count, 0u);
  modem.setPlugged(true);
  EXPECT_EQ(RasEnumDevices(nullptr, &size, &count), ERROR_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, sizeof(RASDEVINFO));
  RASDEVINFO device{};
  EXPECT_EQ(RasEnumDevices(&device, &size, &count), ERROR_SUCCESS);
  EXPECT_STREQ(device.szDeviceType, L"modem");
  EXPECT_STREQ(device.szDeviceName, L"HUAWEI Mobile,cdc");

  // Dialling an entry that was never made fails; hanging up a stranger too.
  RASDIALPARAMS parameters{};
  std::wcscpy(parameters.szEntryName, L"none");
  HRASCONN connection = nullptr;
  EXPECT_EQ(RasDial(nullptr, nullptr, &parameters, 0, nullptr, &connection), ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
  EXPECT_EQ(RasHangUp(reinterpret_cast<HRASCONN>(0x99)), ERROR_INVALID_HANDLE);
}

}  // namespace
