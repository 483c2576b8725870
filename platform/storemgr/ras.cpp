// The remote access service over the simulated modem.
#include "platform/storemgr/ras.h"

#include "platform/storemgr/cDialUpModem.h"
#include "platform/wince/field_text.h"

#include <cstdio>
#include <string>

namespace {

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
  // Has to be worked out before *size is overwritten with the size needed. A caller can thus pass
  // a null array with a size of 0, read back the bytes and the count, and call again with room for
  // them.
  const bool fits = array != nullptr && *size >= bytes;
  *size = bytes;
  *count = static_cast<DWORD>(needed);
  // Nothing to list is a success even with a null array, so callers must return before they touch
  // the array when the count is 0.
  return fits || needed == 0 ? ERROR_SUCCESS : ERROR_BUFFER_TOO_SMALL;
}

}  // namespace

DWORD RasEnumConnections(RASCONN* connections, DWORD* size, DWORD* count)
{
  // One snapshot serves both the size check and the copying, so a connection dialled or hung up
  // meanwhile cannot make the loop write more records than were checked for.
  const auto open = cDialUpModem::instance().connections();
  const DWORD result = checkArray(connections, size, count, open.size());
  if (result != ERROR_SUCCESS || open.empty()) return result;
  for (size_t i = 0; i < open.size(); ++i) {
    connections[i] = RASCONN{};
    connections[i].dwSize = sizeof(RASCONN);
    connections[i].hrasconn = open[i].first;
    wince_set_field_text(connections[i].szEntryName, open[i].second);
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
  // Asked once, so that the count reported and the record filled in below agree even if the modem
  // is unplugged in between.
  const bool present = modem.enumerates();
  const DWORD result = checkArray(devices, size, count, present ? 1 : 0);
  if (result != ERROR_SUCCESS || !present) return result;
  devices[0] = RASDEVINFO{};
  devices[0].dwSize = sizeof(RASDEVINFO);
  wince_set_field_text(devices[0].szDeviceType, RASDT_Modem);
  wince_set_field_text(devices[0].szDeviceName, modem.deviceName());
  return ERROR_SUCCESS;
}

DWORD RasSetEntryProperties(LPCWSTR, LPCWSTR entryName, const RASENTRY* entry, DWORD entrySize, const BYTE*, DWORD)
{
  if (entryName == nullptr || entry == nullptr || entrySize < sizeof(RASENTRY)) return ERROR_INVALID_PARAMETER;
  cDialUpModem::instance().setEntry(entryName, wince_field_text(entry->szDeviceName),
                                    wince_field_text(entry->szLocalPhoneNumber), entry->dwfOptions,
                                    dotted(entry->ipaddrDns) + L"," + dotted(entry->ipaddrDnsAlt));
  return ERROR_SUCCESS;
}

DWORD RasSetEntryDialParams(LPCWSTR, const RASDIALPARAMS* parameters, BOOL removePassword)
{
  if (parameters == nullptr) return ERROR_INVALID_PARAMETER;
  // Removing the password stores an empty one in its place; the user name is set either way.
  cDialUpModem::instance().setDialParams(wince_field_text(parameters->szEntryName),
                                         wince_field_text(parameters->szUserName),
                                         removePassword ? std::wstring() : wince_field_text(parameters->szPassword));
  return ERROR_SUCCESS;
}

DWORD RasDial(const void*, LPCWSTR, const RASDIALPARAMS* parameters, DWORD, LPVOID, HRASCONN* connection)
{
  if (parameters == nullptr || connection == nullptr) return ERROR_INVALID_PARAMETER;
  *connection = nullptr;
  // Only the entry name is taken from the parameters. The user name and password in them are not
  // passed on, so they have to be set with RasSetEntryDialParams before dialling.
  return cDialUpModem::instance().dial(wince_field_text(parameters->szEntryName), *connection);
}

DWORD RasGetConnectStatus(HRASCONN connection, RASCONNSTATUS* status)
{
  if (status == nullptr) return ERROR_INVALID_PARAMETER;
  DWORD state = RASCS_OpenPort;
  DWORD error = 0;
  const DWORD result = cDialUpModem::instance().status(connection, state, error);
  // The result says whether the query itself worked, while dwError carries the connection's own
  // error. When the query fails, the caller's record is left as it was.
  if (result != ERROR_SUCCESS) return result;
  status->rasconnstate = static_cast<RASCONNSTATE>(state);
  status->dwError = error;
  wince_set_field_text(status->szDeviceType, RASDT_Modem);
  wince_set_field_text(status->szDeviceName, cDialUpModem::instance().deviceName());
  return ERROR_SUCCESS;
}
