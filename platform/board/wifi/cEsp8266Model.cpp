// The module's scripting and observing side; the module itself lives in esp_state.cpp and
// esp_codes.cpp.
#include "platform/board/wifi/cEsp8266Model.h"

#include "platform/board/wifi/esp_state.h"

#include <algorithm>
#include <utility>

namespace {

constexpr size_t kSsidBytes = 32;
constexpr size_t kKeyBytes = 64;

// Cuts an over-long name or key instead of refusing it: a 40-byte SSID keeps its first 32 bytes.
// The limits count bytes, not characters.
cEsp8266Model::sNetwork fitted(cEsp8266Model::sNetwork network)
{
  if (network.ssid.size() > kSsidBytes) network.ssid.resize(kSsidBytes);
  if (network.key.size() > kKeyBytes) network.key.resize(kKeyBytes);
  return network;
}

}  // namespace

cEsp8266Model::cEsp8266Model(cGpioModel& gpio, int hardwareKind)
    : m_state(std::make_shared<sState>(gpio, hardwareKind))
{
  // Started only once the shared pointer owns the finished state.
  m_state->start();
}

cEsp8266Model::~cEsp8266Model()
{
  m_state->stop();
}

void cEsp8266Model::setNetworks(std::vector<sNetwork> networks)
{
  // Trimmed before the lock is taken and before the association's SSID is compared with the new
  // list.
  for (sNetwork& network : networks) network = fitted(std::move(network));
  bool dropped = false;
  {
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->networks = std::move(networks);
    const auto& all = m_state->networks;
    // Only the SSID decides: an association survives a list in which its network has another key,
    // BSSID or signal.
    if (m_state->association &&
        std::none_of(all.begin(), all.end(), [&](const sNetwork& n) { return n.ssid == m_state->association->ssid; })) {
      m_state->disassociateLocked();
      dropped = true;
    }
  }
  // publish() is called after the guard's scope has ended, while disassociateLocked() runs inside
  // it. Keep that split when adding a path that drops the association.
  if (dropped) m_state->publish();
}

void cEsp8266Model::showNetwork(const sNetwork& network)
{
  const sNetwork shown = fitted(network);
  std::lock_guard<std::mutex> guard(m_state->lock);
  auto& all = m_state->networks;
  // Compares the trimmed name, so an over-long SSID replaces the entry its first 32 bytes made
  // earlier. An existing association is left as it is.
  const auto found = std::find_if(all.begin(), all.end(), [&](const sNetwork& n) { return n.ssid == shown.ssid; });
  if (found != all.end()) *found = shown;
  else all.push_back(shown);
}

bool cEsp8266Model::hideNetwork(const std::string& ssid)
{
  bool dropped = false;
  {
    std::lock_guard<std::mutex> guard(m_state->lock);
    auto& all = m_state->networks;
    // Removes every entry with this SSID, since setNetworks() does not sift out duplicates. The
    // name is compared as given, so it has to be in the stored form of at most 32 bytes.
    const auto kept = std::remove_if(all.begin(), all.end(), [&](const sNetwork& n) { return n.ssid == ssid; });
    if (kept == all.end()) return false;
    all.erase(kept, all.end());
    if (m_state->association && m_state->association->ssid == ssid) {
      m_state->disassociateLocked();
      dropped = true;
    }
  }
  if (dropped) m_state->publish();
  return true;
}

bool cEsp8266Model::setRssi(const std::string& ssid, int rssi)
{
  std::lock_guard<std::mutex> guard(m_state->lock);
  auto& all = m_state->networks;
  const auto found = std::find_if(all.begin(), all.end(), [&](const sNetwork& n) { return n.ssid == ssid; });
  if (found == all.end()) return false;
  found->rssi = rssi;
  // The association carries its own copy of the signal, so both have to change or they would
  // disagree.
  if (m_state->association && m_state->association->ssid == ssid) m_state->association->rssi = rssi;
  return true;
}

bool cEsp8266Model::setKey(const std::string& ssid, const std::string& key)
{
  std::lock_guard<std::mutex> guard(m_state->lock);
  auto& all = m_state->networks;
  const auto found = std::find_if(all.begin(), all.end(), [&](const sNetwork& n) { return n.ssid == ssid; });
  if (found == all.end()) return false;
  // Cut to the same limit as in fitted(). The association is not touched, so a new key does not
  // drop an existing connection.
  found->key = key.substr(0, kKeyBytes);
  return true;
}

std::vector<cEsp8266Model::sNetwork> cEsp8266Model::networks() const
{
  std::lock_guard<std::mutex> guard(m_state->lock);
  return m_state->networks;
}

void cEsp8266Model::setJoin(eJoin join)
{
  std::lock_guard<std::mutex> guard(m_state->lock);
  m_state->join = join;
}

void cEsp8266Model::holdAddress(bool held)
{
  std::optional<uint64_t> due;
  {
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->addressHeld = held;
    // Takes the waiting attempt out and clears it in one step, so a second release does not
    // deliver it again. It is delivered below, after the lock is released.
    if (!held) due = std::exchange(m_state->heldAddressAttempt, std::nullopt);
  }
  // A join cancelled meanwhile makes this do nothing.
  if (due) m_state->addressArrives(*due);
}

void cEsp8266Model::setAddress(const std::string& address, const std::string& gateway)
{
  // Both strings change under one lock, so a reader holding it never sees a new address with the
  // old gateway. Nothing is published from here.
  std::lock_guard<std::mutex> guard(m_state->lock);
  m_state->address = address;
  m_state->gateway = gateway;
}

void cEsp8266Model::setWpsAnswer(std::optional<sWpsAnswer> answer)
{
  std::lock_guard<std::mutex> guard(m_state->lock);
  // The count restarts with each call: an answer with emptyRuns 2 sets it to 2, and no answer sets
  // it to 0.
  m_state->wpsEmptyLeft = answer ? answer->emptyRuns : 0;
  m_state->wpsAnswer = std::move(answer);
}

void cEsp8266Model::setFirmwareVersion(uint32_t version)
{
  std::lock_guard<std::mutex> guard(m_state->lock);
  m_state->version = version;
}

void cEsp8266Model::setFault(eFault fault, bool on)
{
  // The value indexes the fault array, so anything outside it is ignored, eFaultCount included.
  if (fault < 0 || fault >= eFaultCount) return;
  std::lock_guard<std::mutex> guard(m_state->lock);
  m_state->faults[fault] = on;
}

void cEsp8266Model::setTimings(const sTimings& timings)
{
  std::lock_guard<std::mutex> guard(m_state->lock);
  // Replaces the whole set: a sTimings in which only wpsMs was changed puts the other delays back
  // to their defaults.
  m_state->timings = timings;
}

void cEsp8266Model::setFlashActive(bool active)
{
  {
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->flashHeld = active;
  }
  // Wakes the waiting threads for a hold as well as for a release, after the lock is free, so that
  // they can take it at once and look at the state again.
  m_state->changed.notify_all();
}

cEsp8266Model::eJoin cEsp8266Model::join() const
{
  std::lock_guard<std::mutex> guard(m_state->lock);
  return m_state->join;
}

std::string cEsp8266Model::address() const
{
  std::lock_guard<std::mutex> guard(m_state->lock);
  return m_state->address;
}

std::string cEsp8266Model::gateway() const
{
  std::lock_guard<std::mutex> guard(m_state->lock);
  return m_state->gateway;
}

bool cEsp8266Model::wpsAnswerSet() const
{
  std::lock_guard<std::mutex> guard(m_state->lock);
  return m_state->wpsAnswer.has_value();
}

bool cEsp8266Model::fault(eFault fault) const
{
  // Mirrors setFault(): a value out of range reads as not set.
  if (fault < 0 || fault >= eFaultCount) return false;
  std::lock_guard<std::mutex> guard(m_state->lock);
  return m_state->faults[fault];
}

cEsp8266Model::sTimings cEsp8266Model::timings() const
{
  std::lock_guard<std::mutex> guard(m_state->lock);
  return m_state->timings;
}

bool cEsp8266Model::powered() const
{
  std::lock_guard<std::mutex> guard(m_state->lock);
  // Both levels have to be exactly 1: with power at 1 and reset at 0 the module counts as off.
  return m_state->levelPower == 1 && m_state->levelReset == 1;
}

bool cEsp8266Model::driverPresent() const
{
  std::lock_guard<std::mutex> guard(m_state->lock);
  return m_state->driver;
}

bool cEsp8266Model::runtimeReady() const
{
  std::lock_guard<std::mutex> guard(m_state->lock);
  return m_state->runtime;
}

uint32_t cEsp8266Model::mode() const
{
  std::lock_guard<std::mutex> guard(m_state->lock);
  return m_state->mode;
}

bool cEsp8266Model::flashActive() const
{
  std::lock_guard<std::mutex> guard(m_state->lock);
  // Asks the state's own busy check, which needs the lock held, instead of reading flashHeld
  // alone.
  return m_state->flashBusyLocked();
}

uint32_t cEsp8266Model::firmwareVersion() const
{
  std::lock_guard<std::mutex> guard(m_state->lock);
  return m_state->version;
}

std::string cEsp8266Model::associatedSsid() const
{
  std::lock_guard<std::mutex> guard(m_state->lock);
  // Copied under the lock, because the association can vanish as soon as it is released.
  return m_state->association ? m_state->association->ssid : std::string();
}

unsigned cEsp8266Model::joinsDecided() const
{
  std::lock_guard<std::mutex> guard(m_state->lock);
  return m_state->joinsDecided;
}

std::vector<DWORD> cEsp8266Model::codes() const
{
  std::lock_guard<std::mutex> guard(m_state->lock);
  // A snapshot: codes that arrive later do not show up in the returned list.
  return m_state->codes;
}

unsigned cEsp8266Model::flashRuns() const
{
  std::lock_guard<std::mutex> guard(m_state->lock);
  return m_state->flashRuns;
}

unsigned cEsp8266Model::flashSuccesses() const
{
  std::lock_guard<std::mutex> guard(m_state->lock);
  // Read under a separate lock from flashRuns(), so a run that ends between the two calls shows in
  // only one of them. Compare the two counts only when no programming is under way.
  return m_state->flashSuccesses;
}
