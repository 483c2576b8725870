// The worker state, the global Wi-Fi lock and the module power functions. The power
// functions hold the lock only around their reads and writes of the state, never across the
// power-on itself, which may take seconds.
#include "connectivity/wifi_bt_if/wifi_lock.h"
#include "connectivity/wifi_bt_if/wifi_store.h"

#include "app/log/sdlog.h"
#include "boardctl/boardctl/boardctl.h"

#include <atomic>

std::recursive_mutex g_wifiGlobalLock;

namespace {

constexpr int kModeNormal = 1;

// Written under g_wifiGlobalLock; read without it by the battery report and the idle poll.
std::atomic<uint32_t> g_workerState{eWifiPowerOff};

struct sPowerOn {
  const char* name;      // the power function, for the log
  const char* callName;  // the boardctl export, for the log
  int (*call)();
  WifiWorkerState stateAfter;
};

std::atomic<void (*)()> g_moduleGate{nullptr};

int powerOnNormal() { return wifi_PowerOnMode(kModeNormal); }

bool powerOnWith(const sPowerOn& how)
{
  wifiAwaitModuleGate();
  uint32_t state = 0;
  {
    cWifiGlobalLockGuard lock(how.name, __LINE__);
    state = g_workerState;
  }
  sdlog_message("%s: request loud=%u force=%u state=%d alreadyPowered=%u", how.name, 0u, 1u, int(state),
                unsigned(state != eWifiPowerOff));
  sdlog_message("%s: calling %s", how.name, how.callName);
  const int result = how.call();
  if (result < 0)
    sdlog_error("%s: %s failed: %d", how.name, how.callName, result);
  else if (result > 0)
    sdlog_message("%s: wifi firmware version=%d", how.name, result);
  const bool ok = result >= 0;
  sdlog_message("%s: %s returned %d res=%u", how.name, how.callName, result, unsigned(ok));
  if (!ok) return false;
  cWifiGlobalLockGuard lock(how.name, __LINE__);
  wifiSetWorkerState(how.stateAfter);
  return true;
}

}  // namespace

cWifiGlobalLockGuard::cWifiGlobalLockGuard(const char* name, unsigned line)
    : m_name(name), m_line(line), m_lock(g_wifiGlobalLock, std::defer_lock)
{
  sdlog_debug("%s(%u) EnterCriticalSection", m_name, m_line);
  m_lock.lock();
}

cWifiGlobalLockGuard::~cWifiGlobalLockGuard()
{
  m_lock.unlock();
  sdlog_debug("%s(%u) LeaveCriticalSection", m_name, m_line);
}

void wifiSetWorkerState(WifiWorkerState state)
{
  g_workerState = state;
}

WifiWorkerState wifiWorkerState()
{
  return static_cast<WifiWorkerState>(g_workerState.load());
}

const char* wifiWorkerStateName(uint32_t state)
{
  switch (state) {
    case eWifiPowerOff: return "PowerOff";
    case eWifiScanning: return "Scanning";
    case eWifiConnect: return "Connect";
    case eWifiWpsWait: return "Wps wait";
    default: return "Unknown";
  }
}

bool wifiModulePowerOn()
{
  return powerOnWith({__func__, "wifi_PowerOn", powerOnNormal, eWifiScanning});
}

bool wifiModulePowerOnForFirmwareProgramming()
{
  return powerOnWith({__func__, "wifi_PowerOnForFirmwareProgramming", wifi_PowerOnForFirmwareProgramming,
                      eWifiScanning});
}

bool wifiModulePowerOnForWps()
{
  return powerOnWith({__func__, "wifi_PowerOnForWps", wifi_PowerOnForWps, eWifiWpsWait});
}

bool wifiModulePowerOnForProvisioning()
{
  return powerOnWith({__func__, "wifi_PowerOnForProvisioning", wifi_PowerOnForProvisioning, eWifiScanning});
}

void wifiSetModuleGate(void (*gate)())
{
  g_moduleGate = gate;
}

void wifiAwaitModuleGate()
{
  if (void (*gate)() = g_moduleGate.load()) gate();
}

void wifiModulePowerOff()
{
  wifiAwaitModuleGate();
  wifi_PowerOff();
  wifiClearConnectionData();
  cWifiGlobalLockGuard lock(__func__, __LINE__);
  wifiSetWorkerState(eWifiPowerOff);
}
