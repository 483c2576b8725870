// Wireless Zero Configuration's client calls: the wireless interfaces it manages and their
// preferred networks, each network with its authentication, encryption and key material
// (masked as WZC keeps it). The host has no managed interface unless a test adds one.
#pragma once

#include "platform/wince/wintypes.h"

#include <cstdint>
#include <string>
#include <vector>

// NDIS authentication modes.
constexpr DWORD Ndis802_11AuthModeOpen = 0;
constexpr DWORD Ndis802_11AuthModeShared = 1;
constexpr DWORD Ndis802_11AuthModeAutoSwitch = 2;
constexpr DWORD Ndis802_11AuthModeWPA = 3;
constexpr DWORD Ndis802_11AuthModeWPAPSK = 4;
constexpr DWORD Ndis802_11AuthModeWPANone = 5;
constexpr DWORD Ndis802_11AuthModeWPA2 = 6;
constexpr DWORD Ndis802_11AuthModeWPA2PSK = 7;

// NDIS encryption states, as a network's privacy.
constexpr DWORD Ndis802_11WEPEnabled = 0;
constexpr DWORD Ndis802_11WEPDisabled = 1;
constexpr DWORD Ndis802_11Encryption2Enabled = 4;  // TKIP
constexpr DWORD Ndis802_11Encryption3Enabled = 6;  // AES

constexpr DWORD Ndis802_11Infrastructure = 1;

// Flags of a preferred network.
constexpr DWORD WZCCTL_WEPK_PRESENT = 0x0004;   // key material is given
constexpr DWORD WZCCTL_WEPK_XFORMAT = 0x0008;   // the key was given in hexadecimal
constexpr DWORD WZCCTL_ONEX_ENABLED = 0x0010;   // 802.1X runs on the network

// The EAP type of TLS.
constexpr DWORD WZC_EAP_TYPE_TLS = 13;

// Fields of an interface that a query or set names.
constexpr DWORD INTF_PREFLIST = 0x00100000;

// WZC keeps key material XORed with this mask: byte i with mask[(7 * i) % 13].
constexpr uint8_t WZC_KEY_MATERIAL_MASK[13] = {0x56, 0x09, 0x08, 0x98, 0x4D, 0x08, 0x11,
                                               0x66, 0x42, 0x03, 0x01, 0x67, 0x66};

// One preferred network.
struct WZC_WLAN_CONFIG {
  uint8_t MacAddress[6];
  DWORD SsidLength;
  uint8_t Ssid[32];
  DWORD InfrastructureMode;
  DWORD AuthenticationMode;
  DWORD Privacy;
  DWORD KeyIndex;
  DWORD KeyLength;
  uint8_t KeyMaterial[32];  // masked
  DWORD dwCtlFlags;
  DWORD EapType;            // with WZCCTL_ONEX_ENABLED
};

// One managed interface as a query gives it and a set takes it.
struct INTF_ENTRY_EX {
  std::wstring wszGuid;                       // the interface name; the call's key
  std::vector<WZC_WLAN_CONFIG> rdStSSIDList;  // preferred networks, first tried first
};

// The managed wireless interfaces' names: ERROR_SUCCESS, or an error code.
DWORD WZCEnumInterfaces(const wchar_t* server, std::vector<std::wstring>* names);

// Fills the fields inFlags names of the interface entry->wszGuid; outFlags gets those given.
DWORD WZCQueryInterfaceEx(const wchar_t* server, DWORD inFlags, INTF_ENTRY_EX* entry, DWORD* outFlags);

// Stores the fields inFlags names; outFlags gets those taken.
DWORD WZCSetInterfaceEx(const wchar_t* server, DWORD inFlags, INTF_ENTRY_EX* entry, DWORD* outFlags);

// ---- test hooks ----
// Adds a managed interface (and makes "UIO1:" answer for it).
void wzc_add_interface(const std::wstring& name);
// Removes every interface, network and fault.
void wzc_reset();
// The interface's preferred networks as WZC holds them.
std::vector<WZC_WLAN_CONFIG> wzc_preferred_networks(const std::wstring& name);
// Makes WZCEnumInterfaces (or the query and set) fail with the error; 0 clears it.
void wzc_fail_enum(DWORD error);
void wzc_fail_interface_calls(DWORD error);
