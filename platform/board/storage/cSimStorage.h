// The simulated board's disks: the internal SD card, the external SD card slot with its
// card-detect pin (GPIO 20, low while a card is in), USB disks and USB optical drives. Each
// disk is a store with a storage profile and a volume whose files are the folder of that name
// under the device root. Inserting and removing announces the store, and the disk as a
// power-manageable block device, as the system does.
// While it lives the storage-manager calls answer from its disks; one lives at a time (the
// board simulator owns it).
#pragma once

#include "platform/board/storage/cSdCardModel.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

class cGpioModel;

constexpr const wchar_t* PROFILE_SD_INTERNAL = L"SDMemoryInternal";
constexpr const wchar_t* PROFILE_SD_EXTERNAL = L"SDMemoryExternal";
constexpr const wchar_t* PROFILE_USB_DISK = L"USBHDProfile";
constexpr const wchar_t* PROFILE_USB_CD = L"USBCDProfile";

// The card-detect pin of the external slot.
constexpr DWORD SIM_CARD_DETECT_PIN = 20;

class cSimStorage {
public:
  // Writes the SD class profiles to the registry (as the platform image holds them) and
  // attaches the internal card "DSK1:" with volume "Internal Card". With a GPIO model, the
  // card-detect pin shows an empty slot.
  explicit cSimStorage(cGpioModel* gpio = nullptr);
  // Detaches every disk (announcing nothing); the host folders stay, removed volumes' folders
  // back in their places.
  ~cSimStorage();
  cSimStorage(const cSimStorage&) = delete;
  cSimStorage& operator=(const cSimStorage&) = delete;

  // Puts a card into the external slot ("DSK2:"): pin low, store attached and announced.
  void insertCard(const std::wstring& volumeName = L"External Card", const sSdIdentity& identity = {});
  // Takes the card out: pin high, its volume's folder moved aside (unreachable until the card
  // comes back), store detached and announced as leaving.
  void removeCard();
  // The external card's device model while a card is in (faults), else null.
  std::shared_ptr<cSdCardModel> card() const;

  // Plugs a USB disk with one partition (mounted or not) holding the volume; its device
  // name ("DSK3:", "DSK4:" ... "DSK10:" ...).
  std::wstring insertUsbDisk(const std::wstring& volumeName, DWORD volumeSerial = 0x1234ABCD, bool mounted = true);
  // Plugs a USB optical drive; its device name.
  std::wstring insertOpticalDrive(const std::wstring& volumeName);
  // Attaches a disk with the given profile and partitions without announcing it.
  std::wstring addStoreQuietly(const std::wstring& profile, const std::wstring& volumeName, bool mounted);
  // Unplugs the disk of that device name, moving its volume's folder aside and announcing its
  // departure; whether it was there.
  bool removeDisk(const std::wstring& deviceName);

  // Removes the internal card's store (the sleep code waits for it) or puts it back.
  void setInternalCardPresent(bool present);

private:
  std::wstring attachStore(const std::wstring& deviceName, const std::wstring& profile,
                           const std::wstring& volumeName, bool mounted, DWORD serial);
  std::wstring nextDeviceName();

  cGpioModel* const m_gpio;
  mutable std::mutex m_lock;
  std::shared_ptr<cSdCardModel> m_card;
  std::set<std::wstring> m_aside;  // volumes whose folders are moved aside
  unsigned m_nextDisk = 3;
};
