// The simulated USB modem and the connections dialled through it.
#include "platform/storemgr/cDialUpModem.h"

#include "platform/storemgr/ras.h"

namespace {

// The states a connection passes on its way up, one per status query.
constexpr DWORD kStates[] = {RASCS_OpenPort, RASCS_PortOpened, RASCS_ConnectDevice, RASCS_DeviceConnected,
                             RASCS_Authenticate, RASCS_Authenticated};

// Status queries until a dialled connection is up.
constexpr unsigned kPollsToConnect = 3;

}  // namespace

// One modem serves the whole process. It is built on the first call, which the language makes safe
// across threads.
cDialUpModem& cDialUpModem::instance()
{
  static cDialUpModem modem;
  return modem;
}

// Drops entries, connections, settings and counters together. The handle counter is not part of
// m_state and runs on, so a handle from before the reset is reported as invalid instead of
// matching a new connection.
void cDialUpModem::reset()
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_state = sState{};
}

// Unplugging affects later dials only; connections already open stay listed and keep answering
// status queries.
void cDialUpModem::setPlugged(bool plugged, const std::wstring& name)
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_state.plugged = plugged;
  m_state.name = name;
}

// An empty function means the modem always has power.
void cDialUpModem::setSupply(std::function<bool()> supplied)
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_state.supplied = std::move(supplied);
}

// Replaces the refusals still left, it does not add to them. With 2, the next two dials that get
// past the entry and device checks fail and the third goes through.
void cDialUpModem::refuseDials(unsigned count)
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_state.refusals = count;
}

// When both are empty any user is accepted. As soon as one is set, both have to match.
void cDialUpModem::expectCredentials(const std::wstring& user, const std::wstring& password)
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_state.expectedUser = user;
  m_state.expectedPassword = password;
}

// A code other than 0 is returned by every status query, and connections make no progress
// meanwhile; 0 ends this.
void cDialUpModem::failStatusQueries(DWORD error)
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_state.statusError = error;
}

// An unknown entry gives an empty string, and so does one that has had only its dial parameters
// set.
std::wstring cDialUpModem::entryDevice(const std::wstring& entry) const
{
  std::lock_guard<std::mutex> guard(m_lock);
  const auto it = m_state.entries.find(entry);
  return it == m_state.entries.end() ? std::wstring() : it->second.device;
}

std::wstring cDialUpModem::entryPhoneNumber(const std::wstring& entry) const
{
  std::lock_guard<std::mutex> guard(m_lock);
  const auto it = m_state.entries.find(entry);
  return it == m_state.entries.end() ? std::wstring() : it->second.phone;
}

DWORD cDialUpModem::entryOptions(const std::wstring& entry) const
{
  std::lock_guard<std::mutex> guard(m_lock);
  const auto it = m_state.entries.find(entry);
  return it == m_state.entries.end() ? 0 : it->second.options;
}

std::wstring cDialUpModem::entryNameServers(const std::wstring& entry) const
{
  std::lock_guard<std::mutex> guard(m_lock);
  const auto it = m_state.entries.find(entry);
  return it == m_state.entries.end() ? std::wstring() : it->second.nameServers;
}

// Counts failed dials as well, even those for an unknown entry.
unsigned cDialUpModem::dialAttempts() const
{
  std::lock_guard<std::mutex> guard(m_lock);
  return m_state.dialAttempts;
}

unsigned cDialUpModem::openConnections() const
{
  std::lock_guard<std::mutex> guard(m_lock);
  return static_cast<unsigned>(m_state.connections.size());
}

// The supply function is copied under the lock and called after its release. The mutex is not
// recursive, so a function that asks the modem something would otherwise lock it twice.
bool cDialUpModem::enumerates() const
{
  std::function<bool()> supplied;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_state.plugged) return false;
    supplied = m_state.supplied;
  }
  return !supplied || supplied();
}

std::wstring cDialUpModem::deviceName() const
{
  std::lock_guard<std::mutex> guard(m_lock);
  return m_state.name;
}

// Creates the entry or overwrites these four fields. User and password are left alone, so setEntry
// and setDialParams may come in either order.
void cDialUpModem::setEntry(const std::wstring& entry, const std::wstring& deviceName, const std::wstring& phone,
                            DWORD options, const std::wstring& nameServers)
{
  std::lock_guard<std::mutex> guard(m_lock);
  sEntry& target = m_state.entries[entry];
  target.device = deviceName;
  target.phone = phone;
  target.options = options;
  target.nameServers = nameServers;
}

void cDialUpModem::setDialParams(const std::wstring& entry, const std::wstring& user, const std::wstring& password)
{
  std::lock_guard<std::mutex> guard(m_lock);
  sEntry& target = m_state.entries[entry];
  target.user = user;
  target.password = password;
}

// Wrong credentials do not fail the dial: the connection opens and the refusal shows up later in
// status(). `connection` is written only on success.
DWORD cDialUpModem::dial(const std::wstring& entry, HANDLE& connection)
{
  // Has to come before the lock, since enumerates() takes the same mutex.
  const bool present = enumerates();
  std::lock_guard<std::mutex> guard(m_lock);
  ++m_state.dialAttempts;
  const auto it = m_state.entries.find(entry);
  if (it == m_state.entries.end()) return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
  if (!present || it->second.device != m_state.name) return ERROR_PORT_NOT_AVAILABLE;
  if (m_state.refusals > 0) {
    --m_state.refusals;
    return ERROR_PORT_NOT_AVAILABLE;
  }
  const bool anyUser = m_state.expectedUser.empty() && m_state.expectedPassword.empty();
  sConnection opened;
  opened.entry = entry;
  opened.authenticated =
      anyUser || (it->second.user == m_state.expectedUser && it->second.password == m_state.expectedPassword);
  connection = reinterpret_cast<HANDLE>(m_nextConnection++);
  m_state.connections[connection] = opened;
  return ERROR_SUCCESS;
}

// With kPollsToConnect at 3, the first two queries report RASCS_OpenPort and RASCS_PortOpened, and
// the third RASCS_Connected, or RASCS_Disconnected with ERROR_AUTHENTICATION_FAILURE in `error`.
// The call itself returns ERROR_SUCCESS in both cases, so callers must look at `state` and `error`
// too. A rejected connection stays in the list until it is hung up.
DWORD cDialUpModem::status(HANDLE connection, DWORD& state, DWORD& error)
{
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_state.statusError != 0) return m_state.statusError;
  const auto it = m_state.connections.find(connection);
  if (it == m_state.connections.end()) return ERROR_INVALID_HANDLE;
  sConnection& current = it->second;
  const unsigned poll = current.polls++;
  error = 0;
  if (poll + 1 >= kPollsToConnect) {
    state = current.authenticated ? RASCS_Connected : RASCS_Disconnected;
    if (!current.authenticated) error = ERROR_AUTHENTICATION_FAILURE;
    return ERROR_SUCCESS;
  }
  constexpr unsigned kCount = sizeof kStates / sizeof kStates[0];
  // The index is capped, so a larger kPollsToConnect repeats the last state instead of reading
  // past the table.
  state = kStates[poll < kCount ? poll : kCount - 1];
  return ERROR_SUCCESS;
}

// The handle is forgotten at once; hanging up a second time gives ERROR_INVALID_HANDLE.
DWORD cDialUpModem::hangUp(HANDLE connection)
{
  std::lock_guard<std::mutex> guard(m_lock);
  return m_state.connections.erase(connection) > 0 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// The list is a copy, so a caller may hang up connections while walking through it.
std::vector<std::pair<HANDLE, std::wstring>> cDialUpModem::connections() const
{
  std::lock_guard<std::mutex> guard(m_lock);
  std::vector<std::pair<HANDLE, std::wstring>> all;
  for (const auto& [handle, connection] : m_state.connections) all.emplace_back(handle, connection.entry);
  return all;
}
