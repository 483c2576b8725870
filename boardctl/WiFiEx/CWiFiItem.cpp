/*
 * Turns timer ticks and adapter checks into queued messages that the caller of takeMessage
 * receives one at a time. m_itemLock covers the queue, its wake flag and the IP text, while
 * m_timerLock covers the pair of timer handles. The timer thread takes only m_itemLock, through
 * postMessage, so it can be joined under m_timerLock. The power, scan and connect operations are
 * inert defaults for a derived class to override.
 */
#include "boardctl/WiFiEx/CWiFiItem.h"

#include "boardctl/log/boardlog.h"
#include "platform/iphlp/iphlpapi.h"
#include "platform/thrledger/thrledger.h"
#include "platform/wince/events.h"
#include "platform/wince/handles.h"
#include "platform/wince/threads.h"
#include "platform/wince/waits.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr DWORD kTimerJoinMs = 5000;

// A card name is ASCII; the adapter list names adapters in narrow text.
std::string narrow(const wchar_t* text)
{
  // Each character is cut to its low byte, so only ASCII survives unchanged; a null pointer gives
  // an empty string.
  std::string out;
  for (; text != nullptr && *text != 0; ++text) out.push_back(static_cast<char>(*text));
  return out;
}

}  // namespace

// What one run of the timer thread needs; owned by the thread.
struct CWiFiItem::sTimerRun {
  // Not owned: the item has to outlive the thread, which holds because the destructor joins it.
  CWiFiItem* item;
  // Closed by stopTimerLocked after the join, not by the thread.
  HANDLE stop;
  DWORD period;
};

CWiFiItem::CWiFiItem(WIFI_CALLBACK callback) : m_callback(callback) {}

CWiFiItem::~CWiFiItem()
{
  // The join must finish before the members go, since the thread posts into m_queue through a
  // plain pointer.
  std::lock_guard<std::mutex> guard(m_timerLock);
  stopTimerLocked();
}

bool CWiFiItem::PowerOnNormal(DWORD)
{
  return false;
}

bool CWiFiItem::PowerOnForFirmwareProgramming(DWORD timeout)
{
  // The call is virtual, so a class that overrides only PowerOnNormal changes this mode too.
  return PowerOnNormal(timeout);
}

bool CWiFiItem::PowerOnForWps(DWORD timeout)
{
  return PowerOnNormal(timeout);
}

bool CWiFiItem::PowerOnForProvisioning(DWORD timeout)
{
  return PowerOnNormal(timeout);
}

bool CWiFiItem::SetMode(DWORD)
{
  return false;
}

void CWiFiItem::PowerOff() {}

int CWiFiItem::GetScanList(int*, int)
{
  return 0;
}

void CWiFiItem::ConnectAsync(const WifiNetConfig*, int) {}

void CWiFiItem::StopScan() {}

void CWiFiItem::Disconnect() {}

bool CWiFiItem::GetConnected(WifiScanRecord*, char*)
{
  return false;
}

DWORD CWiFiItem::GetStatus()
{
  return m_wifi_status;
}

DWORD CWiFiItem::GetFirmwareVersion()
{
  return 0;
}

void CWiFiItem::StartWps() {}

void CWiFiItem::GetWps(WifiWpsConfig*) {}

void CWiFiItem::notify(int connected, int code)
{
  if (m_callback != nullptr) m_callback(connected, code);
}

void CWiFiItem::postMessage(DWORD message, DWORD wparam, DWORD lparam)
{
  std::lock_guard<std::mutex> guard(m_itemLock);
  m_queue.push_back(sMessage{message, wparam, lparam});
  m_wakeSignal = true;
  m_wake.notify_one();
}

void CWiFiItem::wakeQueue()
{
  // The flag remembers a wake that finds nobody waiting; several such wakes merge into one.
  std::lock_guard<std::mutex> guard(m_itemLock);
  m_wakeSignal = true;
  m_wake.notify_one();
}

CWiFiItem::sMessage CWiFiItem::takeMessage()
{
  std::unique_lock<std::mutex> lock(m_itemLock);
  // A queued message is taken without clearing the flag. After one post with no waiter, the first
  // call returns the message, the second returns message 0 at once and clears the flag, and the
  // third blocks. Callers must therefore accept message 0 as an ordinary result.
  if (m_queue.empty()) {
    m_wake.wait(lock, [this] { return m_wakeSignal; });
    m_wakeSignal = false;
    if (m_queue.empty()) return sMessage{};
  }
  const sMessage message = m_queue.front();
  m_queue.pop_front();
  return message;
}

DWORD CWiFiItem::timerThread(LPVOID parameter)
{
  const sTimerRun run = *static_cast<sTimerRun*>(parameter);
  delete static_cast<sTimerRun*>(parameter);
  // The wait serves as both period and stop check: a timeout is a tick, and any other result ends
  // the thread.
  while (WaitForSingleObject(run.stop, run.period) == WAIT_TIMEOUT) {
    run.item->postMessage(WIFI_MESSAGE_TIMER, 0, 0);
  }
  return 0;
}

void CWiFiItem::SetTimer(DWORD ms)
{
  static const char* const kName = "CWiFiItem::SetTimer";
  BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_ESP8266, "%s+ %dmSec", kName, static_cast<int>(ms));
  std::lock_guard<std::mutex> guard(m_timerLock);
  stopTimerLocked();
  HANDLE stop = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  if (stop == nullptr) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: CreateEvent error=%u", kName, static_cast<unsigned>(GetLastError()));
    return;
  }
  // The thread deletes this block; ownership stays here only if CreateThread fails.
  auto* run = new sTimerRun{this, stop, ms};
  DWORD threadId = 0;
  HANDLE thread = CreateThread(nullptr, 0, &CWiFiItem::timerThread, run, 0, &threadId);
  if (thread == nullptr) {
    delete run;
    CloseHandle(stop);
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: CreateThread error=%u", kName, static_cast<unsigned>(GetLastError()));
    return;
  }
  ThrLedgerRegisterThread(".\\boardctl\\WiFiItem", 159, "boardctl:timer", threadId);
  // Stored only once both exist, so the two handles are null or set together and testing one is
  // enough.
  m_hTimerThread = thread;
  m_hTimerStop = stop;
  BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_ESP8266, "%s- timer_config.hThread = %x", kName,
       static_cast<unsigned>(reinterpret_cast<uintptr_t>(thread)));
}

void CWiFiItem::KillTimer()
{
  std::lock_guard<std::mutex> guard(m_timerLock);
  if (m_hTimerThread == nullptr) {
    BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_ESP8266, "%s: timer was not started", "CWiFiItem::KillTimer");
    return;
  }
  stopTimerLocked();
}

// The caller holds m_timerLock. No tick is posted after the return, but ticks already queued stay
// there, so a WIFI_MESSAGE_TIMER can still arrive after KillTimer.
void CWiFiItem::stopTimerLocked()
{
  if (m_hTimerThread == nullptr) return;
  SetEvent(m_hTimerStop);
  // The timer thread only waits and posts; nobody holds the item lock while stopping it.
  if (WaitForSingleObject(m_hTimerThread, kTimerJoinMs) == WAIT_TIMEOUT) {
    BLOG(LOG_LEVEL_WARNING, LOG_PREFIX_ESP8266, "%s: timer thread still runs, waiting", "CWiFiItem::KillTimer");
    // There is no giving up here: the thread still uses the item and the stop event, so neither
    // may go before it ends.
    WaitForSingleObject(m_hTimerThread, INFINITE);
  }
  CloseHandle(m_hTimerThread);
  CloseHandle(m_hTimerStop);
  m_hTimerThread = nullptr;
  m_hTimerStop = nullptr;
}

void CWiFiItem::ipText(char out[17])
{
  std::lock_guard<std::mutex> guard(m_itemLock);
  std::memcpy(out, m_ipText, sizeof m_ipText);
}

bool CWiFiItem::UpdateConnectionStatus(const wchar_t* cardName, bool quiet)
{
  static const char* const kName = "CWiFiItem::UpdateConnectionStatus";
  ULONG size = 0;
  // The first call only asks for the size. If the list grows before the second call, that one
  // fails and the card counts as not found.
  DWORD status = GetAdaptersInfo(nullptr, &size);
  std::vector<uint8_t> buffer;
  if (status == ERROR_BUFFER_OVERFLOW) {
    buffer.resize(size);
    status = GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
  }
  const std::string card = narrow(cardName);
  const IP_ADAPTER_INFO* adapter = nullptr;
  if (status == ERROR_SUCCESS) {
    // Running off the end leaves adapter null, so one test below covers both a failed query and a
    // missing name.
    for (adapter = reinterpret_cast<const IP_ADAPTER_INFO*>(buffer.data()); adapter != nullptr;
         adapter = adapter->Next) {
      if (card == adapter->AdapterName) break;
    }
  }
  if (adapter == nullptr) {
    if (!quiet)
      BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: Error updating connection status: %d", kName,
           static_cast<int>(status == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : status));
    return false;
  }
  // One zeroed byte more than the field, so the text is terminated even if the field is full.
  char address[sizeof adapter->IpAddressList.IpAddress.String + 1] = {};
  std::memcpy(address, adapter->IpAddressList.IpAddress.String, sizeof adapter->IpAddressList.IpAddress.String);
  if (std::strcmp(address, "0.0.0.0") == 0 || std::strlen(address) < 7) {
    BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: IP CLEAR", kName);
    postMessage(WIFI_MESSAGE_IP, 0, 0);
    return true;
  }
  if (std::strncmp(address, "169.254.", 8) == 0) {
    BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: AUTO IP DETECTED", kName);
    postMessage(WIFI_MESSAGE_IP, 1, 0);
    return true;
  }
  {
    // The lock ends with this block because postMessage takes the same non-recursive mutex.
    // Writing the text before posting lets the receiver of (1, 1) read the new address.
    std::lock_guard<std::mutex> guard(m_itemLock);
    std::snprintf(m_ipText, sizeof m_ipText, "%.16s", address);
  }
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: IP SET TO %s", kName, address);
  postMessage(WIFI_MESSAGE_IP, 1, 1);
  return true;
}
