// The NDIS user-mode I/O device "UIO1:": OID queries and sets on a named adapter, and the NDIS
// records they carry (BSSID lists with information elements, the signal strength).
#pragma once

#include "platform/wince/wintypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr DWORD IOCTL_NDISUIO_QUERY_OID_VALUE = 0x00120804;
constexpr DWORD IOCTL_NDISUIO_SET_OID_VALUE = 0x00120814;

constexpr DWORD OID_802_11_BSSID_LIST_SCAN = 0x0D01011A;
constexpr DWORD OID_802_11_BSSID_LIST = 0x0D010217;
constexpr DWORD OID_802_11_RSSI = 0x0D010206;

// The buffer of a query or set: the OID and the adapter's name, then the data.
struct NDISUIO_QUERY_OID {
  DWORD Oid;
  const wchar_t* ptcDeviceName;
  uint8_t Data[4];
};
using NDISUIO_SET_OID = NDISUIO_QUERY_OID;
constexpr size_t NDISUIO_OID_HEADER = offsetof(NDISUIO_QUERY_OID, Data);

#pragma pack(push, 1)

// The fixed part of one BSSID list entry (NDIS_WLAN_BSSID_EX); the information elements
// follow: 12 fixed bytes (timestamp, beacon interval, capabilities), then the elements.
struct NDIS_WLAN_BSSID_EX_HEAD {
  uint32_t Length;          // of the whole entry
  uint8_t MacAddress[6];
  uint8_t Reserved[2];
  uint32_t SsidLength;
  uint8_t Ssid[32];
  uint32_t Privacy;
  int32_t Rssi;
  uint32_t NetworkTypeInUse;
  uint32_t Configuration[8];
  uint32_t InfrastructureMode;
  uint8_t SupportedRates[16];
  uint32_t IELength;
};
static_assert(sizeof(NDIS_WLAN_BSSID_EX_HEAD) == 116);

#pragma pack(pop)

// The fixed information: 8-byte timestamp, 16-bit beacon interval, 16-bit capabilities.
constexpr size_t NDIS_FIXED_IES = 12;
constexpr size_t NDIS_CAPABILITIES_OFFSET = 10;

// ---- test hooks ----
// One network as "UIO1:" lists it.
struct sNdisBss {
  std::vector<uint8_t> bssid;     // 6 bytes
  std::string ssid;
  int rssi = -50;
  uint16_t capabilities = 0;      // bit 4: privacy
  std::vector<uint8_t> elements;  // information elements after the fixed 12 bytes
};

// Builds the NDIS BSSID list (count, then entries) of the networks.
std::vector<uint8_t> ndis_bssid_list(const std::vector<sNdisBss>& networks);

// The networks "UIO1:" lists for the interface after a scan, and the RSSI it reports.
void ndisuio_set_networks(const std::wstring& adapter, std::vector<sNdisBss> networks, int rssi);

// How many OID_802_11_BSSID_LIST_SCAN sets reached the adapter.
unsigned ndisuio_scan_count(const std::wstring& adapter);
