/*
 * Keeps the Wi-Fi module powered while named users need it and switches it off after an idle time.
 * A push cancels the idle timer and the pop of the last user starts it; the idle thread polls
 * about once a second and powers off when the time has run out. The user list, the timer and the
 * connected flag are guarded by m_lock, while the thread's start and stop use the separate
 * m_threadLock.
 */
#include "connectivity/wifi_bt_if/WiFiConnectorContextStack.h"

#include "connectivity/wifi_bt_if/wifi_lock.h"

#include "app/log/sdlog.h"
#include "app/settings/cSettingsRuntime.h"
#include "platform/clock/clock.h"
#include "platform/thrledger/thrledger.h"
#include "platform/wince/threads.h"

#include <algorithm>
#include <system_error>

namespace {

constexpr uint32_t kIdlePollMs = 1000;
constexpr int kMaxOffAfterMinutes = 60;
constexpr uint32_t kMsPerMinute = 60000;

// Limits the minutes to 0 to 60 before multiplying: 61 gives 3600000 ms, and -5 gives 0, which
// turns the idle power-off off.
uint32_t readIdleTimeout()
{
  const int minutes = cSettingsRuntime::getInstance(true)->getInt("wifi_off_after", kMaxOffAfterMinutes);
  return uint32_t(std::clamp(minutes, 0, kMaxOffAfterMinutes)) * kMsPerMinute;
}

}  // namespace

WiFiConnectorContextStack& WiFiConnectorContextStack::getInstance()
{
  static WiFiConnectorContextStack instance;
  // Done on every call, not only the first, so the thread comes back after a shutdown.
  instance.ensureIdleThread();
  return instance;
}

WiFiConnectorContextStack::WiFiConnectorContextStack() : m_idleTimeout(readIdleTimeout()) {}

WiFiConnectorContextStack::~WiFiConnectorContextStack()
{
  shutdown();
}

void WiFiConnectorContextStack::ensureIdleThread()
{
  std::lock_guard<std::mutex> guard(m_threadLock);
  // A joinable handle means the thread was started and not yet taken by shutdown, so no second one
  // is made.
  if (m_idleThread.joinable()) return;
  m_stop = false;
  try {
    m_idleThread = std::thread([this] { idleLoop(); });
  } catch (const std::system_error& error) {
    // Without the thread the main cycle's polls still power the module off.
    sdlog_error("%s: CreateThread failed, error=%lu", "WiFiConnectorContextStack", static_cast<unsigned long>(error.code().value()));
  }
}

void WiFiConnectorContextStack::shutdown()
{
  std::thread thread;
  {
    std::lock_guard<std::mutex> guard(m_threadLock);
    // Set under the lock the waiting thread uses for its check, so the wake-up cannot fall between
    // that check and the wait.
    m_stop = true;
    m_stopChanged.notify_all();
    // The handle is moved out so that the join runs without m_threadLock. The idle thread must
    // take that lock again to leave its wait, and joining while holding it would deadlock.
    thread = std::move(m_idleThread);
  }
  if (thread.joinable()) thread.join();
}

void WiFiConnectorContextStack::idleLoop()
{
  ThrLedgerRegisterThread(".\\wifi_bt_if\\WiFiConnectorContextStack", 1, "WiFiConnectorIdle", GetCurrentThreadId());
  for (;;) {
    {
      std::unique_lock<std::mutex> guard(m_threadLock);
      if (m_stopChanged.wait_until(guard, clock_deadline(kIdlePollMs), [this] { return m_stop; })) return;
    }
    // Runs after m_threadLock is released, because the poll may wait for m_lock during a long
    // connect and getInstance needs m_threadLock meanwhile.
    _poll_disconnect();
  }
}

void WiFiConnectorContextStack::push(const std::string& name)
{
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_names.push_back(name);
  m_idleArmed = false;
  sdlog_message("%s: %s, stack depth %u", "WiFiConnectorContextStack::push", name.c_str(), unsigned(m_names.size()));
}

void WiFiConnectorContextStack::pop()
{
  const uint32_t timeout = readIdleTimeout();
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // Stored before the check for an empty stack, so even a pop without users picks up a changed
  // setting.
  m_idleTimeout = timeout;
  if (m_names.empty()) return;
  const std::string name = std::move(m_names.back());
  m_names.pop_back();
  sdlog_message("%s (%s), stack depth %u", "WiFiConnectorContextStack::pop", name.c_str(), unsigned(m_names.size()));
  if (!m_names.empty()) return;
  m_idleArmed = true;
  m_idleStart = GetTickCount();
}

void WiFiConnectorContextStack::disconnect()
{
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  _power_off("disconnect");
}

void WiFiConnectorContextStack::power_off(const char* reason)
{
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  while (!m_names.empty()) {
    const std::string name = std::move(m_names.back());
    m_names.pop_back();
    sdlog_message("%s (%s), stack depth %u", "WiFiConnectorContextStack::power_off", name.c_str(),
                  unsigned(m_names.size()));
  }
  _power_off(reason);
}

void WiFiConnectorContextStack::_power_off(const char* reason)
{
  const bool powered = wifiWorkerState() != eWifiPowerOff;
  sdlog_message("%s: reason=%s powered=%d connected=%d", "WiFiConnectorContextStack::_power_off", reason,
                int(powered), int(m_connected));
  // When the module is already off, the global lock is not taken and the worker is not called; the
  // flags are still cleared below.
  if (powered) {
    cWifiGlobalLockGuard lock("wifiDisconnect", __LINE__);
    wrk_changeState(eWifiPowerOff, eBreakNone, false, true);
  }
  m_connected = false;
  m_idleArmed = false;
}

void WiFiConnectorContextStack::_poll_disconnect()
{
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  const bool powered = wifiWorkerState() != eWifiPowerOff;
  if (m_names.empty() && m_idleTimeout != 0 && powered) {
    // The unsigned difference of ticks stays right when the counter wraps: from 0xFFFFFF00 to
    // 0x100 is 512 ms.
    const uint32_t now = GetTickCount();
    // The module can be on without a pop having started the timer, for example after
    // reloadOffAfter. Such a poll only arms it, so the full time still has to pass.
    if (!m_idleArmed) {
      m_idleArmed = true;
      m_idleStart = now;
      sdlog_message("%s: idle timer armed, timeout=%lu ms", "WiFiConnectorContextStack::_poll_disconnect",
                    static_cast<unsigned long>(m_idleTimeout));
    } else if (now - m_idleStart >= m_idleTimeout) {
      _power_off("idle timeout");
    }
    return;
  }
  if (!powered) m_idleArmed = false;
}

void WiFiConnectorContextStack::reloadOffAfter()
{
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_idleTimeout = readIdleTimeout();
  m_idleArmed = false;
}

size_t WiFiConnectorContextStack::depth()
{
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_names.size();
}

bool WiFiConnectorContextStack::connected()
{
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_connected;
}

bool WiFiConnectorContextStack::idleArmed()
{
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_idleArmed;
}

uint32_t WiFiConnectorContextStack::idleTimeoutMs()
{
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_idleTimeout;
}
