/*
 * Checks the disk and card queries against simulated storage, in which the fixture has already
 * attached an internal card and left the card slot empty. A test first arranges the stores through
 * m_storage, then makes the query and compares its return value, the text left in the caller's
 * buffer and sometimes the log. Failures are injected on the store table or on the inserted card,
 * and take effect on a later open, control or file call. The order in which stores are walked
 * matters, because it decides the listing order and which open a fault hits.
 */
#include "boardctl/boardctl/boardctl.h"
#include "boardctl/usb/tests/usb_fixture.h"
#include "boardctl/usb/usb.h"
#include "platform/storemgr/cStoreTable.h"
#include "platform/storemgr/sd_identity.h"
#include "platform/registry/registry.h"

#include <cstring>
#include <string>

namespace {

using DiskQueries = UsbBoard;

TEST_F(DiskQueries, UsbDisksAreCountedAndListedByVolumeName)
{
  // The internal card is present from the start, so a count of 0 and an empty list also show that
  // it is not taken for a USB disk.
  char names[64] = {};
  EXPECT_EQ(user_GetUSBDisk(names, sizeof names), 0);
  EXPECT_STREQ(names, "");

  m_storage->insertUsbDisk(L"A");
  m_storage->insertUsbDisk(L"B");
  // A disk without a mounted partition and an optical drive do not count as USB disks.
  m_storage->insertUsbDisk(L"Unmounted", 1, false);
  m_storage->insertOpticalDrive(L"CD");
  EXPECT_EQ(user_GetUSBDisk(names, sizeof names), 2);
  EXPECT_STREQ(names, "A;B");
  EXPECT_TRUE(m_log.waitFor("user_GetUSBDisk- return = 2"));

  // The list is cut to the buffer; the count is not.
  char shortBuffer[3] = {'x', 'x', 'x'};
  // Three bytes hold two characters and the terminator, so "A;B" ends after the separator.
  EXPECT_EQ(user_GetUSBDisk(shortBuffer, sizeof shortBuffer), 2);
  EXPECT_STREQ(shortBuffer, "A;");
  // With no buffer at all the call still counts, so a caller can ask for the number alone.
  EXPECT_EQ(user_GetUSBDisk(nullptr, 0), 2);

  EXPECT_EQ(user_GetCDDisk(names, sizeof names), 1);
  EXPECT_STREQ(names, "CD");
}

TEST_F(DiskQueries, ManyDisksGetLongDeviceNamesAndAllAreFound)
{
  std::wstring last;
  // The first USB disk becomes DSK3:, so nine disks run from DSK3: to DSK11:, and V7 and V8 get
  // the two-digit names DSK10: and DSK11:.
  for (int i = 0; i < 9; ++i) last = m_storage->insertUsbDisk(L"V" + std::to_wstring(i));
  EXPECT_EQ(last, L"DSK11:");
  char names[128] = {};
  EXPECT_EQ(user_GetUSBDisk(names, sizeof names), 9);
  // Device order: DSK10: and DSK11: sort before DSK3:.
  EXPECT_STREQ(names, "V7;V8;V0;V1;V2;V3;V4;V5;V6");
}

TEST_F(DiskQueries, SdCardsAreFoundByTheirRegistryProfiles)
{
  char name[64] = {};
  EXPECT_TRUE(user_GetIntDisk(name, sizeof name));
  EXPECT_STREQ(name, "Internal Card");
  EXPECT_FALSE(user_GetExtDisk(name, sizeof name));

  m_storage->insertCard(L"\u041a\u0430\u0440\u0442\u0430");  // "Карта"
  // Clears "Internal Card" left by the earlier query, so the next comparison sees only what this
  // call wrote.
  std::memset(name, 0, sizeof name);
  EXPECT_TRUE(user_GetExtDisk(name, sizeof name));
  // Five Cyrillic letters come back as five bytes, one for each letter, not as UTF-8.
  EXPECT_STREQ(name, "\xCA\xE0\xF0\xF2\xE0");  // Windows-1251
  // Presence alone, without a buffer.
  EXPECT_TRUE(user_GetExtDisk(nullptr, 0));

  m_storage->removeCard();
  EXPECT_FALSE(user_GetExtDisk(name, sizeof name));
  EXPECT_TRUE(m_log.waitFor("user_GetExtDisk- return = FALSE"));
}

TEST_F(DiskQueries, MissingProfileMeansNoCard)
{
  m_storage->insertCard();
  // The card stays inserted; only the registry key that describes the external profile goes. The
  // FALSE below therefore shows that the lookup depends on that key and not on the store alone.
  ASSERT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, L"Drivers\\SDCARD\\ClientDrivers\\Class\\SDMemory_Class\\External"),
            ERROR_SUCCESS);
  EXPECT_FALSE(user_GetExtDisk(nullptr, 0));
}

TEST_F(DiskQueries, StoresThatCannotBeOpenedAreSkipped)
{
  m_storage->insertUsbDisk(L"A");
  m_storage->insertUsbDisk(L"B");
  // The walk opens DSK1: (internal) first, then DSK3:; the USB disk A cannot be opened.
  cStoreTable::instance().openFaults().failNext(ERROR_NOT_READY, 1, 1);
  char names[32] = {};
  // One failed open does not end the walk: the store after it is still opened, counted and listed.
  EXPECT_EQ(user_GetUSBDisk(names, sizeof names), 1);
  EXPECT_STREQ(names, "B");
}

TEST_F(DiskQueries, InternalCardPresenceForTheSleepCode)
{
  EXPECT_TRUE(disk_profile_present("SDMemoryInternal"));
  // No USB disk was inserted, so this profile has no store, although the internal card has one.
  EXPECT_FALSE(disk_profile_present("USBHDProfile"));
  m_storage->setInternalCardPresent(false);
  EXPECT_FALSE(disk_profile_present("SDMemoryInternal"));
}

TEST_F(DiskQueries, ExternalCardIdentification)
{
  // The third identity field marks one string as invalid. That string's buffer must then stay as
  // it was, while the call still returns 1 for the other string. Offsets outside the answer fail
  // the whole call and leave both buffers alone.
  struct {
    const char* what;
    sSdIdentity identity;
    int result;
    const char* id;
    const char* serial;
  } const cases[] = {
      {"both valid", {"SD-Maker", "12345678", 0, false}, 1, "SD-Maker", "12345678"},
      {"serial invalid", {"SD-Maker", "12345678", SERIALNUM_INVALID, false}, 1, "SD-Maker", "untouched"},
      {"id invalid", {"SD-Maker", "12345678", MANUFACTUREID_INVALID, false}, 1, "untouched", "12345678"},
      {"offsets outside the answer", {"SD-Maker", "12345678", 0, true}, 0, "untouched", "untouched"},
  };
  for (const auto& row : cases) {
    m_storage->insertCard(L"External Card", row.identity);
    // Both buffers are filled anew in each round, so text from the previous row cannot pass for a
    // result or hide a write that should not happen.
    char id[64] = "untouched";
    char serial[64] = "untouched";
    EXPECT_EQ(user_exsdinfo(id, serial), row.result) << row.what;
    EXPECT_STREQ(id, row.id) << row.what;
    EXPECT_STREQ(serial, row.serial) << row.what;
    m_storage->removeCard();
  }
}

TEST_F(DiskQueries, ExternalCardIdentificationFailures)
{
  char id[64] = {};
  char serial[64] = {};
  // No card.
  EXPECT_EQ(user_exsdinfo(id, serial), 0);
  // No buffer for the id.
  m_storage->insertCard();
  EXPECT_EQ(user_exsdinfo(nullptr, serial), 0);
  EXPECT_TRUE(m_log.waitFor("user_exsdinfo-: unexpected id = NULL"));
  // The device cannot be opened, the first or the second control fails.
  m_storage->card()->openFaults().failNext(ERROR_ACCESS_DENIED);
  EXPECT_EQ(user_exsdinfo(id, serial), 0);
  m_storage->card()->controlFaults().failNext(ERROR_GEN_FAILURE);
  EXPECT_EQ(user_exsdinfo(id, serial), 0);
  // Lets the first control pass and fails the second, so the call must return 0 even after half of
  // its work succeeded.
  m_storage->card()->controlFaults().failNext(ERROR_GEN_FAILURE, 1, 1);
  EXPECT_EQ(user_exsdinfo(id, serial), 0);
  // And works again.
  EXPECT_EQ(user_exsdinfo(id, serial), 1);
  // The maker name the simulated card reports when insertCard is given no identity.
  EXPECT_STREQ(id, "SDSimMaker");
  EXPECT_TRUE(m_log.waitFor("user_exsdinfo- return false"));
}

TEST_F(DiskQueries, UsbInfoGivesTheVolumeSerialOfTheFirstFileDepthFirst)
{
  // No USB disk: 0, whatever the folder holds.
  m_root.writeFile("/Stick/a/deep.txt", "x");
  EXPECT_EQ(user_usbinfo("\\Stick"), 0u);

  m_storage->insertUsbDisk(L"Stick", 0xCAFE1234);
  // The only file lies one folder down, in a\deep.txt, so the search has to descend to reach it.
  // The call below gives the same folder with a trailing backslash, which must not change the path
  // built from it.
  EXPECT_EQ(user_usbinfo("\\Stick"), 0xCAFE1234u);
  EXPECT_EQ(user_usbinfo("\\Stick\\"), 0xCAFE1234u);
  // A folder with only empty folders holds no file.
  m_root.makeDir("/Stick/empty/inner");
  EXPECT_EQ(user_usbinfo("\\Stick\\empty"), 0u);
  EXPECT_EQ(user_usbinfo("\\Missing"), 0u);
  // The file cannot be read.
  cStoreTable::instance().fileFaults().failNext(ERROR_ACCESS_DENIED);
  // The disk and the file are both found here, but the failed read of the file's information still
  // gives 0, the same answer as for no file.
  EXPECT_EQ(user_usbinfo("\\Stick"), 0u);
  EXPECT_TRUE(m_log.waitFor("disk: DSK1:, profile: SDMemoryInternal"));
}

}  // namespace
