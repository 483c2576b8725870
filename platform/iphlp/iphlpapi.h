// The IP helper's adapter list as the device's network code reads it: one entry per network
// adapter with its addresses and gateways. The device's only adapter is the Wi-Fi module's
// ("ESP8266 DEVICE 1"); the board simulator publishes it when the module gets an address and
// removes it when the module loses the link. Every change wakes the address-change requests
// of winsock.h.
#pragma once

#include "platform/wince/wintypes.h"

#include <cstdint>
#include <string>

using ULONG = uint32_t;
constexpr DWORD ERROR_BUFFER_OVERFLOW = 111;

constexpr size_t MAX_ADAPTER_NAME_LENGTH = 256;
constexpr size_t MAX_ADAPTER_DESCRIPTION_LENGTH = 128;
constexpr size_t MAX_ADAPTER_ADDRESS_LENGTH = 8;

struct IP_ADDRESS_STRING {
  char String[16];
};
using IP_MASK_STRING = IP_ADDRESS_STRING;

struct IP_ADDR_STRING {
  IP_ADDR_STRING* Next;
  IP_ADDRESS_STRING IpAddress;
  IP_MASK_STRING IpMask;
  DWORD Context;
};

struct IP_ADAPTER_INFO {
  IP_ADAPTER_INFO* Next;
  DWORD ComboIndex;
  char AdapterName[MAX_ADAPTER_NAME_LENGTH + 4];
  char Description[MAX_ADAPTER_DESCRIPTION_LENGTH + 4];
  UINT AddressLength;
  BYTE Address[MAX_ADAPTER_ADDRESS_LENGTH];
  DWORD Index;
  UINT Type;
  UINT DhcpEnabled;
  IP_ADDR_STRING* CurrentIpAddress;
  IP_ADDR_STRING IpAddressList;   // "0.0.0.0" when the adapter has none
  IP_ADDR_STRING GatewayList;     // may carry a port in the simulator: "127.0.0.1:8080"
};

// Fills the caller's buffer with the adapters, linked through Next. ERROR_BUFFER_OVERFLOW
// with *size set to what is needed when the buffer is too small (or null), ERROR_NO_DATA when
// there is no adapter, ERROR_INVALID_PARAMETER for a null size.
DWORD GetAdaptersInfo(IP_ADAPTER_INFO* adapters, ULONG* size);

// ---- the simulator's side ----
// Adds the adapter, or changes its address and gateway; wakes the address-change requests.
void iphlp_set_adapter(const std::string& name, const std::string& address, const std::string& gateway);
// Removes the adapter and wakes the requests; false when there was none of that name.
bool iphlp_remove_adapter(const std::string& name);
// Removes every adapter (between tests); wakes the requests when one was there.
void iphlp_reset();
