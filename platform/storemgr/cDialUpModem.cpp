// The simulated USB modem and the connections dialled through it.
#include "platform/storemgr/cDialUpModem.h"

#include "platform/storemgr/ras.h"

namespace {

// The states a connection passes on its way up, one per status query.
constexpr DWORD kStates[] = {RASCS_OpenPort, RASCS_PortOpened, RASCS_ConnectDevice, RASCS_DeviceConnected,
                             RASCS_Authenticate, RASCS_Authenticated};

}  // namespace

cDialUpModem& cDialUpModem::instance()
{
  static cDialUpModem modem;
  return modem;
}

void cDialUpModem::reset()
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_plugged = false;
  m_name = L"HUAWEI Mobile,cdc";
  m_supplied = nullptr;
  m_refusals = 0;
  m_pollsToConnect = 3;
  m_expectedUser.clear();
  m_expectedPassword.clear();
  m_statusError = 0;
  m_dialAttempts = 0;
  m_entries.clear();
  m_connections.clear();
}

void cDialUpModem::setPlugged(bool plugged, const std::wstring& name)
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_plugged = plugged;
  m_name = name;
}

void cDialUpModem::setSupply(std::function<bool()> supplied)
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_supplied = std::move(supplied);
}

void cDialUpModem::refuseDials(unsigned count)
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_refusals = count;
}

void cDialUpModem::setPollsToConnect(unsigned polls)
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_pollsToConnect = polls == 0 ? 1 : polls;
}

void cDialUpModem::expectCredentials(const std::wstring& user, const std::wstring& password)
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_expectedUser = user;
  m_expectedPassword = password;
}

void cDialUpModem::failStatusQueries(DWORD error)
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_statusError = error;
}

std::wstring cDialUpModem::entryDevice(const std::wstring& entry) const
{
  std::lock_guard<std::mutex> guard(m_lock);
  const auto it = m_entries.find(entry);
  return it == m_entries.end() ? std::wstring() : it->second.device;
}

std::wstring cDialUpModem::entryPhoneNumber(const std::wstring& entry) const
{
  std::lock_guard<std::mutex> guard(m_lock);
  const auto it = m_entries.find(entry);
  return it == m_entries.end() ? std::wstring() : it->second.phone;
}

DWORD cDialUpModem::entryOptions(const std::wstring& entry) const
{
  std::lock_guard<std::mutex> guard(m_lock);
  const auto it = m_entries.find(entry);
  return it == m_entries.end() ? 0 : it->second.options;
}

std::wstring cDialUpModem::entryNameServers(const std::wstring& entry) const
{
  std::lock_guard<std::mutex> guard(m_lock);
  const auto it = m_entries.find(entry);
  return it == m_entries.end() ? std::wstring() : it->second.nameServers;
}

unsigned cDialUpModem::dialAttempts() const
{
  std::lock_guard<std::mutex> guard(m_lock);
  return m_dialAttempts;
}

unsigned cDialUpModem::openConnections() const
{
  std::lock_guard<std::mutex> guard(m_lock);
  return static_cast<unsigned>(m_connections.size());
}

bool cDialUpModem::enumerates() const
{
  std::function<bool()> supplied;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_plugged) return false;
    supplied = m_supplied;
  }
  return !supplied || supplied();
}

std::wstring cDialUpModem::deviceName() const
{
  std::lock_guard<std::mutex> guard(m_lock);
  return m_name;
}

void cDialUpModem::setEntry(const std::wstring& entry, const std::wstring& deviceName, const std::wstring& phone,
                            DWORD options, const std::wstring& nameServers)
{
  std::lock_guard<std::mutex> guard(m_lock);
  sEntry& target = m_entries[entry];
  target.device = deviceName;
  target.phone = phone;
  target.options = options;
  target.nameServers = nameServers;
}

void cDialUpModem::setDialParams(const std::wstring& entry, const std::wstring& user, const std::wstring& password)
{
  std::lock_guard<std::mutex> guard(m_lock);
  sEntry& target = m_entries[entry];
  target.user = user;
  target.password = password;
}

DWORD cDialUpModem::dial(const std::wstring& entry, HANDLE& connection)
{
  const bool present = enumerates();
  std::lock_guard<std::mutex> guard(m_lock);
  ++m_dialAttempts;
  const auto it = m_entries.find(entry);
  if (it == m_entries.end()) return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
  if (!present || it->second.device != m_name) return ERROR_PORT_NOT_AVAILABLE;
  if (m_refusals > 0) {
    --m_refusals;
    return ERROR_PORT_NOT_AVAILABLE;
  }
  const bool anyUser = m_expectedUser.empty() && m_expectedPassword.empty();
  sConnection opened;
  opened.entry = entry;
  opened.authenticated =
      anyUser || (it->second.user == m_expectedUser && it->second.password == m_expectedPassword);
  connection = reinterpret_cast<HANDLE>(m_nextConnection++);
  m_connections[connection] = opened;
  return ERROR_SUCCESS;
}

DWORD cDialUpModem::status(HANDLE connection, DWORD& state, DWORD& error)
{
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_statusError != 0) return m_statusError;
  const auto it = m_connections.find(connection);
  if (it == m_connections.end()) return ERROR_INVALID_HANDLE;
  sConnection& current = it->second;
  const unsigned poll = current.polls++;
  error = 0;
  if (poll + 1 >= m_pollsToConnect) {
    state = current.authenticated ? RASCS_Connected : RASCS_Disconnected;
    if (!current.authenticated) error = ERROR_AUTHENTICATION_FAILURE;
    return ERROR_SUCCESS;
  }
  constexpr unsigned kCount = sizeof kStates / sizeof kStates[0];
  state = kStates[poll < kCount ? poll : kCount - 1];
  return ERROR_SUCCESS;
}

DWORD cDialUpModem::hangUp(HANDLE connection)
{
  std::lock_guard<std::mutex> guard(m_lock);
  return m_connections.erase(connection) > 0 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

std::vector<std::pair<HANDLE, std::wstring>> cDialUpModem::connections() const
{
  std::lock_guard<std::mutex> guard(m_lock);
  std::vector<std::pair<HANDLE, std::wstring>> all;
  for (const auto& [handle, connection] : m_connections) all.emplace_back(handle, connection.entry);
  return all;
}
