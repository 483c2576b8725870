// The walk over the disk stores ("DSK*" devices) that every disk query makes, the volume name
// of a store, and the SD card profiles the platform keeps in the registry.
#pragma once

#include "platform/wince/wintypes.h"

#include <functional>
#include <string>

// Storage profiles of USB disks and USB optical drives.
constexpr const wchar_t* DISK_PROFILE_USB_HD = L"USBHDProfile";
constexpr const wchar_t* DISK_PROFILE_USB_CD = L"USBCDProfile";

// A store opened during the walk.
struct sDiskStore {
  std::wstring deviceName;  // "DSK1:"
  std::wstring profile;     // storage profile
  HANDLE store;             // open for the visit only
};

// Calls the visitor for every disk store that could be opened and read, in device order,
// until it answers false. Every handle is closed before it returns.
void disk_walk(const std::function<bool(const sDiskStore&)>& visitor);

// Whether a store with the profile exists now.
bool disk_has_profile(const std::wstring& profile);

// The volume name of the store's first mounted partition with a non-empty name, at most 64
// characters, in Windows-1251; empty when none.
std::string disk_volume_name(HANDLE store);

// The profile value of the SD class key ("Internal" or "External"); false when the key cannot
// be opened, the value is missing or empty.
bool disk_sd_profile(bool external, std::wstring& profile);
