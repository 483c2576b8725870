// The simulated disks and the SD slot.
#include "platform/board/storage/cSimStorage.h"

#include "platform/board/bus/cGpioModel.h"
#include "platform/board/power/power_interfaces.h"
#include "platform/storemgr/cStoreTable.h"
#include "platform/storemgr/storemgr.h"
#include "platform/devroot/devroot.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_text.h"
#include "platform/wince/devnotify.h"

#include <filesystem>
#include <optional>

namespace {

constexpr const wchar_t* kInternalDevice = L"DSK1:";
constexpr const wchar_t* kExternalDevice = L"DSK2:";
constexpr const wchar_t* kSdClassKey = L"Drivers\\SDCARD\\ClientDrivers\\Class\\SDMemory_Class\\";

void writeProfile(const wchar_t* slot, const wchar_t* profile)
{
  HKEY key = nullptr;
  // Opens the key when it already exists, so a later instance just writes the same value again.
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, (std::wstring(kSdClassKey) + slot).c_str(), 0, nullptr,
                     REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return;
  }
  const std::wstring value = profile;
  // The length is in bytes and counts the terminating zero, as REG_SZ data does.
  RegSetValueEx(key, L"Profile", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

// A disk comes and goes as a store and as a power-manageable block device.
void announceDisk(const std::wstring& deviceName, bool attached)
{
  wince_announce_device(STORE_MOUNT_GUID, deviceName, attached);
  wince_announce_device(POWER_CLASS_BLOCK, deviceName, attached);
}

constexpr const char* kAsidePrefix = "/.removed-";

// A volume's files live in the folder of its name under the device root.
std::filesystem::path volumeFolder(const std::wstring& volumeName)
{
  return devroot_host_path(regtext::toUtf8(L"/" + volumeName));
}

// Where a removed volume's folder waits, out of the program's reach, until it comes back.
std::filesystem::path asideFolder(const std::wstring& volumeName)
{
  // The volume "SD" waits as "/.removed-SD".
  return devroot_host_path(kAsidePrefix + regtext::toUtf8(volumeName));
}

// Brings a removed volume's folder back, or makes the folder of a new one. A folder made at
// the volume's place while it was out is replaced only when it is empty.
void makeVolumeFolder(const std::wstring& volumeName)
{
  const std::filesystem::path folder = volumeFolder(volumeName);
  const std::filesystem::path aside = asideFolder(volumeName);
  std::error_code error;
  if (std::filesystem::is_directory(aside, error)) {
    // Deletes the folder only when it is empty. If it holds files, the rename below fails too, and
    // the folder put aside stays where it is; the error_code overloads keep either failure from
    // throwing.
    std::filesystem::remove(folder, error);
    std::filesystem::rename(aside, folder, error);
  }
  // Changes nothing when the rename has just brought the folder back.
  std::filesystem::create_directories(folder, error);
}

// Moves a removed volume's folder aside, so its files are unreachable as on the device.
void putVolumeAside(const std::wstring& volumeName)
{
  std::error_code error;
  if (std::filesystem::exists(asideFolder(volumeName), error)) return;
  std::filesystem::rename(volumeFolder(volumeName), asideFolder(volumeName), error);
}

}  // namespace

// The store table is shared by the whole process, so it is emptied before this board's first disk
// is attached.
cSimStorage::cSimStorage(cGpioModel* gpio) : m_gpio(gpio)
{
  cStoreTable::instance().clear();
  writeProfile(L"Internal", PROFILE_SD_INTERNAL);
  writeProfile(L"External", PROFILE_SD_EXTERNAL);
  setInternalCardPresent(true);
  if (m_gpio != nullptr) m_gpio->setLevel(SIM_CARD_DETECT_PIN, 1);
}

cSimStorage::~cSimStorage()
{
  // The stores go before the folders return, so no listed store gets its files back here. m_aside
  // is read without the lock, because no other thread may still use an object that is being
  // destroyed.
  cStoreTable::instance().clear();
  for (const std::wstring& volumeName : m_aside) makeVolumeFolder(volumeName);
  wince_unregister_device(kExternalDevice);
}

// The common path of all arrivals. The folder is made before the store enters the table, so
// whoever finds the store finds its folder too. An empty volume name still gives a partition, but
// no folder.
std::wstring cSimStorage::attachStore(const std::wstring& deviceName, const std::wstring& profile,
                                      const std::wstring& volumeName, bool mounted, DWORD serial)
{
  sSimStore store;
  store.deviceName = deviceName;
  store.profile = profile;
  store.partitions.push_back({volumeName, mounted});
  store.volumeSerial = serial;
  if (!volumeName.empty()) {
    makeVolumeFolder(volumeName);
    std::lock_guard<std::mutex> guard(m_lock);
    // The destructor brings back what is listed here, and this volume is in use again.
    m_aside.erase(volumeName);
  }
  cStoreTable::instance().attach(store);
  return deviceName;
}

std::wstring cSimStorage::nextDeviceName()
{
  std::lock_guard<std::mutex> guard(m_lock);
  // Numbers are not reused: a disk that was DSK3: and is plugged in again comes back as DSK4: or
  // higher.
  return L"DSK" + std::to_wstring(m_nextDisk++) + L":";
}

void cSimStorage::setInternalCardPresent(bool present)
{
  if (present) {
    attachStore(kInternalDevice, PROFILE_SD_INTERNAL, L"Internal Card", true, 0);
  } else {
    // Takes away only the store. Unlike removeDisk(), it leaves the volume's folder in place and
    // announces nothing.
    cStoreTable::instance().detach(kInternalDevice);
  }
}

// The announcement comes last, so a listener that reacts to it finds the device registered, the
// store attached and the pin low.
void cSimStorage::insertCard(const std::wstring& volumeName, const sSdIdentity& identity)
{
  auto card = std::make_shared<cSdCardModel>(identity);
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_card = card;
  }
  // The factory holds its own reference to the model, so it needs neither m_card nor the lock.
  wince_register_device(kExternalDevice, [card] { return card; });
  attachStore(kExternalDevice, PROFILE_SD_EXTERNAL, volumeName, true, 0x5D000001);
  if (m_gpio != nullptr) m_gpio->setLevel(SIM_CARD_DETECT_PIN, 0);
  announceDisk(kExternalDevice, true);
}

void cSimStorage::removeCard()
{
  // The pin goes high even when the slot was already empty; the rest is then skipped.
  if (m_gpio != nullptr) m_gpio->setLevel(SIM_CARD_DETECT_PIN, 1);
  if (!removeDisk(kExternalDevice)) return;
  wince_unregister_device(kExternalDevice);
  std::lock_guard<std::mutex> guard(m_lock);
  m_card.reset();
}

std::shared_ptr<cSdCardModel> cSimStorage::card() const
{
  std::lock_guard<std::mutex> guard(m_lock);
  // The caller shares ownership, so a model fetched before removeCard() stays valid after it.
  return m_card;
}

std::wstring cSimStorage::insertUsbDisk(const std::wstring& volumeName, DWORD volumeSerial, bool mounted)
{
  const std::wstring name = attachStore(nextDeviceName(), PROFILE_USB_DISK, volumeName, mounted, volumeSerial);
  announceDisk(name, true);
  return name;
}

std::wstring cSimStorage::insertOpticalDrive(const std::wstring& volumeName)
{
  const std::wstring name = attachStore(nextDeviceName(), PROFILE_USB_CD, volumeName, true, 0xCD000001);
  announceDisk(name, true);
  return name;
}

std::wstring cSimStorage::addStoreQuietly(const std::wstring& profile, const std::wstring& volumeName, bool mounted)
{
  // No announceDisk() here, so a program learns of this store only by looking for it.
  return attachStore(nextDeviceName(), profile, volumeName, mounted, 0);
}

bool cSimStorage::removeDisk(const std::wstring& deviceName)
{
  // Works on its own copy of the store, so the partition list stays usable while the table
  // changes.
  const std::optional<sSimStore> store = cStoreTable::instance().find(deviceName);
  if (!store) return false;
  // The files go first, as when the disk is pulled, before the system notices.
  for (const sSimPartition& partition : store->partitions) {
    if (partition.volumeName.empty()) continue;
    putVolumeAside(partition.volumeName);
    // The lock covers only the set; the folder is moved without holding it.
    std::lock_guard<std::mutex> guard(m_lock);
    m_aside.insert(partition.volumeName);
  }
  // Only a detach that succeeds is announced, so if two callers both found the disk, the one whose
  // detach fails reports false and stays silent.
  if (!cStoreTable::instance().detach(deviceName)) return false;
  announceDisk(deviceName, false);
  return true;
}
