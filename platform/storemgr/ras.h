// The remote access service of the device's system as boardctl dials with it: connections,
// the devices it can dial through, phone-book entries with their dial parameters, dialling
// and the connection state. The only device is the simulated USB modem (cDialUpModem).
// Dial parameters live in memory only; nothing here writes a credential anywhere.
#pragma once

#include "platform/wince/wintypes.h"

constexpr DWORD RAS_MaxEntryName = 20;
constexpr DWORD RAS_MaxDeviceType = 16;
constexpr DWORD RAS_MaxDeviceName = 128;
constexpr DWORD RAS_MaxPhoneNumber = 128;
constexpr DWORD UNLEN = 256;
constexpr DWORD PWLEN = 256;
constexpr DWORD DNLEN = 15;

// Results beyond those of wintypes.h.
constexpr DWORD ERROR_BUFFER_TOO_SMALL = 603;
constexpr DWORD ERROR_PORT_NOT_AVAILABLE = 633;
constexpr DWORD ERROR_AUTHENTICATION_FAILURE = 691;
constexpr DWORD ERROR_CANNOT_FIND_PHONEBOOK_ENTRY = 623;

constexpr const wchar_t* RASDT_Modem = L"modem";

// Entry options: the entry names its own name servers; protocols and framing.
constexpr DWORD RASEO_SpecificNameServers = 0x00000004;
constexpr DWORD RASEO_ModemLights = 0x00000100;
constexpr DWORD RASNP_Ip = 0x00000004;
constexpr DWORD RASFP_Ppp = 0x00000001;

using HRASCONN = HANDLE;

enum RASCONNSTATE : DWORD {
  RASCS_OpenPort = 0,
  RASCS_PortOpened,
  RASCS_ConnectDevice,
  RASCS_DeviceConnected,
  RASCS_AllDevicesConnected,
  RASCS_Authenticate,
  RASCS_AuthNotify,
  RASCS_AuthRetry,
  RASCS_AuthCallback,
  RASCS_AuthChangePassword,
  RASCS_AuthProject,
  RASCS_AuthLinkSpeed,
  RASCS_AuthAck,
  RASCS_ReAuthenticate,
  RASCS_Authenticated,
  RASCS_PrepareForCallback,
  RASCS_WaitForModemReset,
  RASCS_WaitForCallback,
  RASCS_Projected,
  RASCS_Interactive = 0x1000,
  RASCS_RetryAuthentication,
  RASCS_CallbackSetByCaller,
  RASCS_PasswordExpired,
  RASCS_Connected = 0x2000,
  RASCS_Disconnected,
};

struct RASCONN {
  DWORD dwSize;
  HRASCONN hrasconn;
  WCHAR szEntryName[RAS_MaxEntryName + 1];
};

struct RASDEVINFO {
  DWORD dwSize;
  WCHAR szDeviceType[RAS_MaxDeviceType + 1];
  WCHAR szDeviceName[RAS_MaxDeviceName + 1];
};

struct RASIPADDR {
  BYTE a, b, c, d;
};

struct RASENTRY {
  DWORD dwSize;
  DWORD dwfOptions;
  WCHAR szLocalPhoneNumber[RAS_MaxPhoneNumber + 1];
  RASIPADDR ipaddrDns;
  RASIPADDR ipaddrDnsAlt;
  DWORD dwfNetProtocols;
  DWORD dwFramingProtocol;
  WCHAR szDeviceType[RAS_MaxDeviceType + 1];
  WCHAR szDeviceName[RAS_MaxDeviceName + 1];
};

struct RASDIALPARAMS {
  DWORD dwSize;
  WCHAR szEntryName[RAS_MaxEntryName + 1];
  WCHAR szPhoneNumber[RAS_MaxPhoneNumber + 1];
  WCHAR szCallbackNumber[RAS_MaxPhoneNumber + 1];
  WCHAR szUserName[UNLEN + 1];
  WCHAR szPassword[PWLEN + 1];
  WCHAR szDomain[DNLEN + 1];
};

struct RASCONNSTATUS {
  DWORD dwSize;
  RASCONNSTATE rasconnstate;
  DWORD dwError;
  WCHAR szDeviceType[RAS_MaxDeviceType + 1];
  WCHAR szDeviceName[RAS_MaxDeviceName + 1];
};

// Lists the open connections into the array (*size bytes); *count gets how many.
// ERROR_BUFFER_TOO_SMALL (with the size needed) when they do not fit.
DWORD RasEnumConnections(RASCONN* connections, DWORD* size, DWORD* count);

// Ends the connection; ERROR_INVALID_HANDLE when it is not open.
DWORD RasHangUp(HRASCONN connection);

// Lists the devices that can be dialled through (the modem while it is plugged and powered).
DWORD RasEnumDevices(RASDEVINFO* devices, DWORD* size, DWORD* count);

// Creates or replaces the phone-book entry (phone book null: the system's).
DWORD RasSetEntryProperties(LPCWSTR phoneBook, LPCWSTR entryName, const RASENTRY* entry, DWORD entrySize,
                            const BYTE* deviceInfo, DWORD deviceInfoSize);

// Keeps the entry's dial parameters (in memory) for the next dial.
DWORD RasSetEntryDialParams(LPCWSTR phoneBook, const RASDIALPARAMS* parameters, BOOL removePassword);

// Starts dialling the entry of the parameters; *connection gets the connection. Notifier
// arguments are accepted and not used: the caller polls RasGetConnectStatus.
DWORD RasDial(const void* extensions, LPCWSTR phoneBook, const RASDIALPARAMS* parameters, DWORD notifierType,
              LPVOID notifier, HRASCONN* connection);

// The connection's state as it is now.
DWORD RasGetConnectStatus(HRASCONN connection, RASCONNSTATUS* status);
