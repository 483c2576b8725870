// The remote access service over the simulated modem.
#include "platform/storemgr/ras.h"

#include "platform/storemgr/cDialUpModem.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>

namespace {

template <size_t N>
void copyText(WCHAR (&target)[N], const std::wstring& text)
{
  const size_t count = std::min(text.size(), N - 1);
  std::wmemcpy(target, text.data(), count);
  target[count] = 0;
}

template <size_t N>
std::wstring textOf(const WCHAR (&source)[N])
{
  return std::wstring(source, wcsnlen(source, N));
}

std::wstring dotted(const RASIPADDR& address)
{
  wchar_t text[16];
  std::swprintf(text, 16, L"%u.%u.%u.%u", address.a, address.b, address.c, address.d);
  return text;
}

// Checks a caller's array of records against its byte size; ERROR_BUFFER_TOO_SMALL with the
// size needed when the records do not fit.
template <class T>
DWORD checkArray(const T* array, DWORD* size, DWORD* count, size_t needed)
{
  if (size == nullptr || count == nullptr) return ERROR_INVALID_PARAMETER;
  const DWORD bytes = static_cast<DWORD>(needed * sizeof(T));
  if (array == nullptr || *size < bytes) {
    *size = bytes;
    *count = static_cast<DWORD>(needed);
    return needed == 0 ? ERROR_SUCCESS : ERROR_BUFFER_TOO_SMALL;
  }
  *size = bytes;
  *count = static_cast<DWORD>(needed);
  return ERROR_SUCCESS;
}

}  // namespace

DWORD RasEnumConnections(RASCONN* connections, DWORD* size, DWORD* count)
{
  const auto open = cDialUpModem::instance().connections();
  const DWORD result = checkArray(connections, size, count, open.size());
  if (result != ERROR_SUCCESS || open.empty()) return result;
  for (size_t i = 0; i < open.size(); ++i) {
    connections[i] = RASCONN{};
    connections[i].dwSize = sizeof(RASCONN);
    connections[i].hrasconn = open[i].first;
    copyText(connections[i].szEntryName, open[i].second);
  }
  return ERROR_SUCCESS;
}

DWORD RasHangUp(HRASCONN connection)
{
  return cDialUpModem::instance().hangUp(connection);
}

DWORD RasEnumDevices(RASDEVINFO* devices, DWORD* size, DWORD* count)
{
  cDialUpModem& modem = cDialUpModem::instance();
  const bool present = modem.enumerates();
  const DWORD result = checkArray(devices, size, count, present ? 1 : 0);
  if (result != ERROR_SUCCESS || !present) return result;
  devices[0] = RASDEVINFO{};
  devices[0].dwSize = sizeof(RASDEVINFO);
  copyText(devices[0].szDeviceType, RASDT_Modem);
  copyText(devices[0].szDeviceName, modem.deviceName());
  return ERROR_SUCCESS;
}

DWORD RasSetEntryProperties(LPCWSTR, LPCWSTR entryName, const RASENTRY* entry, DWORD entrySize, const BYTE*, DWORD)
{
  if (entryName == nullptr || entry == nullptr || entrySize < sizeof(RASENTRY)) return ERROR_INVALID_PARAMETER;
  cDialUpModem::instance().setEntry(entryName, textOf(entry->szDeviceName), textOf(entry->szLocalPhoneNumber),
                                    entry->dwfOptions, dotted(entry->ipaddrDns) + L"," + dotted(entry->ipaddrDnsAlt));
  return ERROR_SUCCESS;
}

DWORD RasSetEntryDialParams(LPCWSTR, const RASDIALPARAMS* parameters, BOOL removePassword)
{
  if (parameters == nullptr) return ERROR_INVALID_PARAMETER;
  cDialUpModem::instance().setDialParams(textOf(parameters->szEntryName), textOf(parameters->szUserName),
                                         removePassword ? std::wstring() : textOf(parameters->szPassword));
  return ERROR_SUCCESS;
}

DWORD RasDial(const void*, LPCWSTR, const RASDIALPARAMS* parameters, DWORD, LPVOID, HRASCONN* connection)
{
  if (parameters == nullptr || connection == nullptr) return ERROR_INVALID_PARAMETER;
  *connection = nullptr;
  return cDialUpModem::instance().dial(textOf(parameters->szEntryName), *connection);
}

DWORD RasGetConnectStatus(HRASCONN connection, RASCONNSTATUS* status)
{
  if (status == nullptr) return ERROR_INVALID_PARAMETER;
  DWORD state = RASCS_OpenPort;
  DWORD error = 0;
  const DWORD result = cDialUpModem::instance().status(connection, state, error);
  if (result != ERROR_SUCCESS) return result;
  status->rasconnstate = static_cast<RASCONNSTATE>(state);
  status->dwError = error;
  copyText(status->szDeviceType, RASDT_Modem);
  copyText(status->szDeviceName, cDialUpModem::instance().deviceName());
  return ERROR_SUCCESS;
}
