// The dial-up connection "4G Connection" over the USB mobile-broadband modem. The entry's two
// name servers are configuration (registry), with public resolvers as their defaults.
#include "boardctl/boardctl/boardctl.h"
#include "boardctl/log/boardlog.h"
#include "boardctl/text/board_text.h"
#include "platform/storemgr/ras.h"
#include "platform/clock/clock.h"
#include "platform/registry/registry.h"

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// setEntry writes the phonebook entry under this name and usbmodem_init dials by it, so both must
// use the same constant.
constexpr const wchar_t* kEntryName = L"4G Connection";
// Searched for as part of the device name, so "HUAWEI Mobile,cdc ACM" matches as well.
constexpr const wchar_t* kModemName = L"HUAWEI Mobile,cdc";
constexpr const wchar_t* kConfigKey = L"SOFTWARE\\VOCAMOR\\USBMODEM";
constexpr DWORD kEntryOptions = 0x6004;
constexpr size_t kModemTextMax = 63;
constexpr DWORD kMaxConnections = 20;
constexpr DWORD kModemAppearMs = 15000;
// With 100 ms after each try, 100 refused dials add about 10 s and 200 status polls about 20 s, on
// top of the 15 s wait for the modem and the time of the calls themselves.
constexpr int kDialTries = 100;
constexpr int kStatusPolls = 200;
constexpr DWORD kRetryMs = 100;

struct sStateName {
  DWORD state;
  const char* name;
};

constexpr sStateName kStateNames[] = {
    {RASCS_OpenPort, "OpenPort"},
    {RASCS_PortOpened, "PortOpened"},
    {RASCS_ConnectDevice, "ConnectDevice"},
    {RASCS_DeviceConnected, "DeviceConnected"},
    {RASCS_AllDevicesConnected, "AllDevicesConnected"},
    {RASCS_Authenticate, "Authenticate"},
    {RASCS_AuthNotify, "AuthNotify"},
    {RASCS_AuthRetry, "AuthRetry"},
    {RASCS_AuthCallback, "AuthCallback"},
    {RASCS_AuthChangePassword, "AuthChangePassword"},
    {RASCS_AuthProject, "AuthProject"},
    {RASCS_AuthLinkSpeed, "AuthLinkSpeed"},
    {RASCS_AuthAck, "AuthAck"},
    {RASCS_ReAuthenticate, "ReAuthenticate"},
    {RASCS_Authenticated, "Authenticated"},
    {RASCS_PrepareForCallback, "PrepareForCallback"},
    {RASCS_WaitForModemReset, "WaitForModemReset"},
    {RASCS_WaitForCallback, "WaitForCallback"},
    {RASCS_Projected, "Projected"},
    {RASCS_Interactive, "Interactive"},
    {RASCS_RetryAuthentication, "RetryAuthentication"},
    {RASCS_CallbackSetByCaller, "CallbackSetByCaller"},
    {RASCS_PasswordExpired, "PasswordExpired"},
    {RASCS_Connected, "Connected"},
    {RASCS_Disconnected, "Disconnected"},
};

const char* stateName(DWORD state)
{
  for (const sStateName& entry : kStateNames) {
    if (entry.state == state) return entry.name;
  }
  return "Unknown RAS Connection State";
}

// Takes the target as an array so that its size is known. Longer text is cut to N - 1 characters
// and the result is always terminated: with N = 4, "abcdef" becomes "abc".
template <size_t N>
void copyText(WCHAR (&target)[N], const std::wstring& text)
{
  const size_t count = std::min(text.size(), N - 1);
  std::wmemcpy(target, text.data(), count);
  target[count] = 0;
}

// Hangs up every open connection; the first failing hang-up stops it.
void RasHangUpAll()
{
  std::vector<RASCONN> connections(kMaxConnections);
  // RAS reads dwSize to tell which version of the structure the caller uses, so it is set before
  // the call.
  for (RASCONN& connection : connections) connection.dwSize = sizeof(RASCONN);
  DWORD size = static_cast<DWORD>(connections.size() * sizeof(RASCONN));
  DWORD count = 0;
  const DWORD result = RasEnumConnections(connections.data(), &size, &count);
  if (result != ERROR_SUCCESS) {
    BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_CORE, "RasEnumConnections Error: %ld", static_cast<long>(result));
    return;
  }
  if (count == 0) {
    BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_CORE, "No open RAS connections");
    return;
  }
  for (DWORD i = 0; i < count && i < kMaxConnections; ++i) {
    const DWORD hangUp = RasHangUp(connections[i].hrasconn);
    if (hangUp != ERROR_SUCCESS) {
      BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_CORE, "RasHangUp Error: %ld", static_cast<long>(hangUp));
      return;
    }
  }
}

// The first modem named like the USB modem, logging every modem seen; false when none.
bool findModem(RASDEVINFO& modem)
{
  DWORD size = 0;
  DWORD count = 0;
  // The first call passes no buffer and serves only to learn the count. Its return value is
  // ignored, since a missing buffer is expected to be reported as too small.
  RasEnumDevices(nullptr, &size, &count);
  if (count == 0) {
    BLOG(LOG_LEVEL_WARNING, LOG_PREFIX_CORE, "%s: No Device found", "usbmodem_init");
    return false;
  }
  std::vector<RASDEVINFO> devices(count);
  for (RASDEVINFO& device : devices) device.dwSize = sizeof(RASDEVINFO);
  size = static_cast<DWORD>(devices.size() * sizeof(RASDEVINFO));
  // The device list may change between the two calls. A failure here is treated as an empty list
  // and ends in "No modem found", and the loop is also bounded by the space allocated.
  if (RasEnumDevices(devices.data(), &size, &count) != ERROR_SUCCESS) count = 0;
  for (DWORD i = 0; i < count && i < devices.size(); ++i) {
    const RASDEVINFO& device = devices[i];
    if (std::wstring(device.szDeviceType) != RASDT_Modem) continue;
    BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_CORE, "%s\r\n", board_narrow(device.szDeviceName).c_str());
    if (std::wcsstr(device.szDeviceName, kModemName) == nullptr) continue;
    BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_CORE, "GetRasDevices: Found device Dev[%d] : Name='%s' Type='%s'\r\n",
         static_cast<int>(i), board_narrow(device.szDeviceName).c_str(), board_narrow(device.szDeviceType).c_str());
    // Copied out because the list is freed on return. The caller's structure is written only when
    // a modem matches.
    modem = device;
    return true;
  }
  BLOG(LOG_LEVEL_WARNING, LOG_PREFIX_CORE, "%s: No modem found", "usbmodem_init");
  return false;
}

// A name server address from the configuration key, or the default.
RASIPADDR nameServer(const wchar_t* value, const char* fallback)
{
  std::string text = fallback;
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kConfigKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    wchar_t configured[32] = {};
    // Offers one character less than the zeroed array holds, so a stored value without a
    // terminator still ends in a zero.
    DWORD size = sizeof configured - sizeof(wchar_t);
    DWORD type = 0;
    if (RegQueryValueEx(key, value, nullptr, &type, reinterpret_cast<BYTE*>(configured), &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
      text = board_narrow(configured);
    }
    RegCloseKey(key);
  }
  unsigned a = 0, b = 0, c = 0, d = 0;
  char extra = 0;
  if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &extra) != 4 || a > 255 || b > 255 || c > 255 ||
      d > 255) {
    // Overwrites all four numbers, including those a broken value has already filled in.
    std::sscanf(fallback, "%u.%u.%u.%u", &a, &b, &c, &d);
  }
  return RASIPADDR{static_cast<BYTE>(a), static_cast<BYTE>(b), static_cast<BYTE>(c), static_cast<BYTE>(d)};
}

// Rewrites the entry on each usbmodem_init, so it names the modem found in this run and picks up
// the current phone number and name servers.
void setEntry(const RASDEVINFO& modem, const std::wstring& phone)
{
  RASENTRY entry{};
  entry.dwSize = sizeof entry;
  entry.dwfOptions = kEntryOptions;
  copyText(entry.szLocalPhoneNumber, phone);
  entry.ipaddrDns = nameServer(L"NameServer", "8.8.8.8");
  entry.ipaddrDnsAlt = nameServer(L"NameServerAlt", "8.8.4.4");
  entry.dwfNetProtocols = RASNP_Ip;
  entry.dwFramingProtocol = RASFP_Ppp;
  copyText(entry.szDeviceType, modem.szDeviceType);
  copyText(entry.szDeviceName, modem.szDeviceName);
  RasSetEntryProperties(nullptr, kEntryName, &entry, sizeof entry, nullptr, 0);
}

// Polls the connection until it is up; false when it failed or did not come up in time.
bool waitConnected(HRASCONN connection)
{
  // Only a connected state or a failed query ends the loop early. Other states, Disconnected among
  // them, are logged and polled again until the tries run out.
  for (int poll = 0; poll < kStatusPolls; ++poll) {
    RASCONNSTATUS status{};
    status.dwSize = sizeof status;
    const DWORD result = RasGetConnectStatus(connection, &status);
    if (result != ERROR_SUCCESS) {
      log_debug_printf("Failed getting connect status. Error = %d\r\n", static_cast<int>(result));
      return false;
    }
    BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_CORE, "RasGetConnectStatus: code = %d status = %s\r\n",
         static_cast<int>(status.rasconnstate), stateName(status.rasconnstate));
    if (status.rasconnstate == RASCS_Connected) return true;
    Sleep(kRetryMs);
  }
  return false;
}

// Retries only while RasDial itself refuses. Once a dial is accepted, the result of waitConnected
// is final and there is no second dial.
bool dial(const RASDIALPARAMS& parameters)
{
  for (int attempt = 0; attempt < kDialTries; ++attempt) {
    HRASCONN connection = nullptr;
    if (RasDial(nullptr, nullptr, &parameters, 0, nullptr, &connection) == ERROR_SUCCESS) {
      BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s: Dialing %s...", "usbmodem_init",
           board_narrow(parameters.szPhoneNumber).c_str());
      // When this wait fails the connection handle is not closed here; usbmodem_init hangs it up
      // through usbmodem_deinit.
      return waitConnected(connection);
    }
    Sleep(kRetryMs);
  }
  BLOG(LOG_LEVEL_WARNING, LOG_PREFIX_CORE, "%s:Could not connect using RAS", "usbmodem_init");
  return false;
}

}  // namespace

// The steps depend on their order: the modem needs the host supply before it can be listed, its
// name goes into the entry, and the entry must exist before dial parameters can be stored for it.
// Null texts are treated as empty. A failure after power-on switches the supply off again and
// returns 0.
extern "C" int usbmodem_init(const char* user, const char* password, const char* phone)
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s+", __func__);
  // Closes a connection left from an earlier call, so a repeated init ends with one connection and
  // not two.
  RasHangUpAll();
  usb_host(1);
  // A fixed wait, spent in full even if the modem appears sooner, because findModem looks only
  // once.
  Sleep(kModemAppearMs);

  const std::wstring wideUser = board_widen(user == nullptr ? "" : user, kModemTextMax);
  const std::wstring widePassword = board_widen(password == nullptr ? "" : password, kModemTextMax);
  const std::wstring widePhone = board_widen(phone == nullptr ? "" : phone, kModemTextMax);

  RASDEVINFO modem{};
  if (!findModem(modem)) {
    usbmodem_deinit();
    return 0;
  }
  setEntry(modem, widePhone);

  RASDIALPARAMS parameters{};
  parameters.dwSize = sizeof parameters;
  copyText(parameters.szEntryName, kEntryName);
  copyText(parameters.szPhoneNumber, widePhone);
  copyText(parameters.szUserName, wideUser);
  copyText(parameters.szPassword, widePassword);
  RasSetEntryDialParams(nullptr, &parameters, FALSE);

  const bool connected = dial(parameters);
  if (!connected) usbmodem_deinit();
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s- return = %s", __func__, connected ? "TRUE" : "FALSE");
  return connected ? 1 : 0;
}

// Hangs up while the modem still has power, then cuts the supply. It returns 1 whatever the two
// steps achieved, and usbmodem_init also uses it to clean up after a failure.
extern "C" int usbmodem_deinit()
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s:", __func__);
  RasHangUpAll();
  usb_host(0);
  return 1;
}
