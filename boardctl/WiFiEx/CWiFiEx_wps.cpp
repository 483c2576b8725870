// WPS: started on the module, its end reported by the driver's named event to the thread
// "boardctl:htWiFiWPS", its result read back.
#include "boardctl/WiFiEx/CWiFiEx.h"

#include "boardctl/WiFiEx/esp_io.h"
#include "boardctl/WiFiEx/wifi_wps_test_hook.h"
#include "boardctl/log/boardlog.h"
#include "platform/thrledger/thrledger.h"
#include "platform/wince/events.h"
#include "platform/wince/lasterror.h"
#include "platform/wince/threads.h"
#include "platform/wince/waits.h"

#include <atomic>
#include <cstring>

namespace {

// Starts WPS on the module and carries its end back to the Wi-Fi thread. The first start creates
// the event and a waiting thread, and later starts reuse both. Each signal of the event becomes a
// WIFI_MESSAGE_WPS message, after which the result can be fetched from the driver with GetWps.
// m_wpsLock guards the creation of the two handles, and m_bEnding ends the thread.
std::atomic<WifiWpsThreadHook> g_wifiWpsThreadTestHook{nullptr};

}  // namespace

void wifi_set_wps_thread_hook(WifiWpsThreadHook hook) { g_wifiWpsThreadTestHook = hook; }

void CWiFiEx::StartWps()
{
  static const char* const kName = "CWiFiEx::StartWps";
  if (!isEsp()) return;
  // Stops the scan and join ticks, so they do not send the module other requests during WPS.
  KillTimer();
  {
    std::lock_guard<std::mutex> guard(m_wpsLock);
    if (m_hWPSEvent == nullptr) {
      // The event is found by name and resets itself, so one signal releases one wait and gives
      // one message.
      m_hWPSEvent = CreateEvent(nullptr, FALSE, FALSE, ESP_WPS_EVENT_NAME);
      if (m_hWPSEvent == nullptr) {
        BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: WPS event CreateEvent error=%d", kName,
             static_cast<int>(GetLastError()));
        return;
      }
    }
    // Drops a signal left from an earlier run, which would otherwise be reported as the end of
    // this one.
    ResetEvent(m_hWPSEvent);
    BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_ESP8266, "%s: WPS event ready handle=0x%08x", kName,
         static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_hWPSEvent)));
    if (m_htWPS == nullptr) {
      DWORD threadId = 0;
      // Created with the lock held: runWps takes the same lock to read the event handle. If
      // creation fails, WPS is not started, as nobody would report its end.
      m_htWPS = CreateThread(nullptr, 0, &CWiFiEx::WiFiWpsThread, this, 0, &threadId);
      if (m_htWPS == nullptr) {
        BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: WPS thread CreateThread error=%d", kName,
             static_cast<int>(GetLastError()));
        return;
      }
      ThrLedgerRegisterThread(".\\boardctl\\WiFiEx", __LINE__, "boardctl:htWiFiWPS", threadId);
      BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_ESP8266, "%s: WPS thread created tid=%lu handle=0x%08x", kName,
           static_cast<unsigned long>(threadId), static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_htWPS)));
    }
  }
  // Comes after event and thread are ready, so even a very quick end finds a waiter. If the
  // request fails, the thread simply keeps waiting for the next start.
  const sEspResult result = esp_ioctl(ESP_IOCTL_STARTWPS, nullptr, 0, nullptr, 0);
  if (result.ok()) {
    BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: ESP_IOCTL_STARTWPS ok bytes=%lu", kName,
         static_cast<unsigned long>(result.returned));
  } else {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: Error ESP_IOCTL_STARTWPS error = %d", kName,
         static_cast<int>(result.error));
  }
}

DWORD CWiFiEx::WiFiWpsThread(LPVOID self)
{
  static_cast<CWiFiEx*>(self)->runWps();
  return 0;
}

void CWiFiEx::runWps()
{
  static const char* const kName = "CWiFiEx::WiFiWpsThread";
  if (const WifiWpsThreadHook hook = g_wifiWpsThreadTestHook.load()) hook();
  HANDLE event = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_wpsLock);
    event = m_hWPSEvent;
  }
  // Lives with the object: a power-off between two WPS runs must not end it, or the next
  // run's end would never be reported.
  while (!m_bEnding) {
    BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_ESP8266, "%s: wait WPS event handle=0x%08x", kName,
         static_cast<unsigned>(reinterpret_cast<uintptr_t>(event)));
    // The wait has no timeout, so setting m_bEnding alone does not end the thread: the event must
    // be signalled after the flag is set. The flag is tested first, so that wake-up posts no
    // message.
    if (WaitForSingleObject(event, INFINITE) != WAIT_OBJECT_0 || m_bEnding) break;
    BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: Rcv m_hWPSEvent", kName);
    postMessage(WIFI_MESSAGE_WPS, 0, 0);
  }
}

void CWiFiEx::GetWps(WifiWpsConfig* record)
{
  static const char* const kName = "CWiFiEx::GetWps";
  if (record == nullptr) return;
  // Cleared before the card is checked, so without the module the caller gets an all-zero record
  // and not old contents.
  std::memset(record, 0, sizeof *record);
  if (!isEsp()) return;
  const sEspResult result = esp_ioctl(ESP_IOCTL_GETWPS, nullptr, 0, record, sizeof *record);
  if (result.ok()) {
    BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: ESP_IOCTL_GETWPS ok bytes=%lu", kName,
         static_cast<unsigned long>(result.returned));
  } else {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: ESP_IOCTL_GETWPS error=%d", kName, static_cast<int>(result.error));
  }
}
