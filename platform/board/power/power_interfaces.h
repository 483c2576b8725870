// The power manager's interface classes of the simulated board. The platform image lists them
// in the registry under HKLM "SYSTEM\CurrentControlSet\Control\Power\Interfaces" (value name:
// the class in braces; data: its description), and the drivers of power-manageable devices
// announce their devices under them; the disks are block devices of that kind.
#pragma once

#include "platform/wince/wintypes.h"

inline constexpr GUID POWER_CLASS_GENERIC = {
    0xA32942B7, 0x920C, 0x486B, {0xB0, 0xE6, 0x92, 0xA7, 0x02, 0xA9, 0x9B, 0x35}};
inline constexpr GUID POWER_CLASS_BLOCK = {
    0x8DD679CE, 0x8AB4, 0x43C8, {0xA1, 0x4A, 0xEA, 0x49, 0x63, 0xFA, 0xA7, 0x15}};
inline constexpr GUID POWER_CLASS_NDIS = {
    0x98C5250D, 0xC29A, 0x4985, {0xAE, 0x5F, 0xAF, 0xE5, 0x36, 0x7E, 0x50, 0x06}};

constexpr const wchar_t* POWER_INTERFACES_KEY = L"SYSTEM\\CurrentControlSet\\Control\\Power\\Interfaces";

// Lists the board's classes under the key; other values there are kept. False when the
// registry could not be written.
bool sim_list_power_interfaces();
