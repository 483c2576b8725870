// The Wi-Fi thread "boardctl:htWiFi" and the address watch "boardctl:ipnotify".
#include "boardctl/WiFiEx/CWiFiEx.h"

#include "boardctl/WiFiEx/esp_io.h"
#include "boardctl/log/boardlog.h"
#include "platform/clock/clock.h"
#include "platform/iphlp/winsock.h"
#include "platform/wince/events.h"
#include "platform/wince/handles.h"
#include "platform/wince/waits.h"

#include <sys/socket.h>

namespace {

// Runs two loops that work together through the message queue. The address watch waits for a card,
// then checks its address once and again on each change of the address list; the Wi-Fi thread
// takes messages one by one and moves the status between waiting for a card, scanning, joining and
// connected. The timer drives the first three states, while an address message decides the last.
// Changes are passed on through notify. m_bStop ends the first loop; m_bIpStop together with
// m_hEventIP ends the second.
constexpr DWORD kConnectTimerMs = 500;
// With a look every 500 ms, a join gets about 50 looks before the thread goes back to scanning.
constexpr DWORD kConnectGiveUpMs = 25000;
constexpr DWORD kCardPollMs = 1000;

// The notification codes of the Wi-Fi callback.
constexpr int kCodeScanning = 2;
constexpr int kCodeScanned = 3;
constexpr int kCodeConnected = 5;
constexpr int kCodeWpsEnded = 6;
constexpr int kCodeApConnected = 7;

}  // namespace

DWORD CWiFiEx::WiFiThread(LPVOID self)
{
  static_cast<CWiFiEx*>(self)->runWiFiThread();
  return 0;
}

void CWiFiEx::runWiFiThread()
{
  while (!m_bStop) {
    const sMessage message = takeMessage();
    // Tested again because the flag may have been set while takeMessage was running; a message
    // taken after that is dropped.
    if (m_bStop) break;
    switch (message.message) {
    case WIFI_MESSAGE_IP:
      onIpMessage(message.wparam, message.lparam);
      break;
    case WIFI_MESSAGE_TIMER:
      BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_ESP8266, "%s: WIFI_MESSAGE_TIMER wparam = %d; lparam = %d", "CWiFiEx::WiFiThread",
           static_cast<int>(message.wparam), static_cast<int>(message.lparam));
      onTimerMessage();
      break;
    case WIFI_MESSAGE_WPS:
      notify(1, kCodeWpsEnded);
      break;
    default:
      break;
    }
  }
}

void CWiFiEx::onIpMessage(DWORD wparam, DWORD lparam)
{
  static const char* const kName = "CWiFiEx::WiFiThread";
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: WIFI_MESSAGE_IP wparam = %d; lparam = %d", kName,
       static_cast<int>(wparam), static_cast<int>(lparam));
  // An lparam of 1 reports that an address is there; any other value is handled as its loss. Only
  // this branch sets _WIFI_CONNECTED here, so being associated with an access point is not enough.
  if (lparam == 1) {
    m_bIPSet = true;
    KillTimer();
    BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: change status to _WIFI_CONNECTED", kName);
    setStatus(_WIFI_CONNECTED);
    notify(1, kCodeConnected);
    return;
  }
  // An address that went away while the module is still joining is not news.
  if (wparam == 0 && GetStatus() == _WIFI_CONNECTING && cardKind() == WIFI_CARD_ESP8266) return;
  m_bIPSet = false;
  m_bApConnectedNotified = false;
  KillTimer();
  if (!m_bScanAllowed) {
    BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: regular scan suppressed for IP event", kName);
    return;
  }
  // Must come before StartScan, which sets _WIFI_SCANNING itself: asked afterwards, the test would
  // hide the change and code 2 would not be sent.
  if (GetStatus() != _WIFI_SCANNING) notify(0, kCodeScanning);
  StartScan();
}

void CWiFiEx::onTimerMessage()
{
  static const char* const kName = "CWiFiEx::WiFiThread";
  const DWORD status = GetStatus();
  if (status == _WIFI_WAIT_CARD) {
    BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_ESP8266, "%s: WIFI_MESSAGE_TIMER m_wifi_status:_WIFI_WAIT_CARD", kName);
    if (GetFirstWirelessNetworkCard()) {
      KillTimer();
      if (m_bScanAllowed) {
        BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: change status to _WIFI_SCANNING", kName);
        // StartScan sets status and timer itself when it succeeds. Setting them here as well keeps
        // the ticks coming when it fails, and for the module the next tick then asks for a scan
        // again.
        setStatus(_WIFI_SCANNING);
        StartScan();
        SetTimer(kScanTimerMs);
        notify(0, kCodeScanning);
      } else {
        BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: regular scan suppressed while waiting card", kName);
        // With scanning off the status stays _WIFI_WAIT_CARD, and the timer is armed again only
        // until the probe finds the driver loaded.
        if (!ProbeEsp8266DriverLoaded()) SetTimer(kScanTimerMs);
      }
    }
    return;
  }
  if (status == _WIFI_SCANNING) {
    BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_ESP8266, "%s: WIFI_MESSAGE_TIMER m_wifi_status:_WIFI_SCANNING", kName);
    // The list is read before a pending join is handled, so FillPreferedList runs after the newest
    // results are in.
    ScanTimer();
    if (m_bConnectPending) FillPreferedList();
    // The status is read again instead of using `status`, since the step above may have begun a
    // join that a new scan would disturb. A WZC card gets no new request here; its list is just
    // read on each tick.
    if (cardKind() == WIFI_CARD_ESP8266 && m_bScanAllowed && GetStatus() != _WIFI_CONNECTING) StartScan();
    notify(0, kCodeScanned);
    return;
  }
  KillTimer();
  if (status != _WIFI_CONNECTING || cardKind() != WIFI_CARD_ESP8266) return;
  EspApState state;
  if (esp_query_ap_state(state) && state.connected != 0) {
    // The exchange lets code 7 out once per join. The timer is not armed again: from here the join
    // waits for the address message.
    if (!m_bApConnectedNotified.exchange(true)) notify(1, kCodeApConnected);
    return;
  }
  // The unsigned difference stays right when the tick count wraps: a start at 0xFFFFFF00 and a now
  // of 0x100 give 0x200, which is 512 ms.
  if (GetTickCount() - m_connectStart >= kConnectGiveUpMs) {
    StartScan();
    BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: change status to _WIFI_SCANNING", kName);
    return;
  }
  SetTimer(kConnectTimerMs);
}

DWORD CWiFiEx::IPNotificationThread(LPVOID self)
{
  static_cast<CWiFiEx*>(self)->runIPNotification();
  return 0;
}

void CWiFiEx::runIPNotification()
{
  static const char* const kName = "CWiFiEx::IPNotificationThread";
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s-+ wait for connect card", kName);
  // Clears a signal left from before, which would end the first wait at once.
  ResetEvent(m_hEventIP);
  while (!m_bIpStop) {
    if (GetFirstWirelessNetworkCard()) {
      watchAddresses(cardName());
      break;
    }
    // A timeout means looking for the card again; a signal ends the thread without a watch.
    if (WaitForSingleObject(m_hEventIP, kCardPollMs) == WAIT_OBJECT_0) break;
  }
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s-", kName);
}

void CWiFiEx::watchAddresses(const std::wstring& card)
{
  static const char* const kName = "CWiFiEx::IPNotificationThread";
  WSADATA data{};
  const int started = WSAStartup(MAKEWORD(2, 2), &data);
  if (started != 0) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: WSAStartup() call failed.   Err:[0x%x]\r\n", kName,
         static_cast<unsigned>(started));
    return;
  }
  const SOCKET sock = socket(AF_INET, SOCK_STREAM, 0);
  HANDLE changed = nullptr;
  // On either failure `changed` stays null, so the watch is skipped but the socket and Winsock are
  // still released below.
  if (sock == INVALID_SOCKET) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: Failed socket() call.", kName);
  } else if ((changed = CreateEvent(nullptr, FALSE, FALSE, nullptr)) == nullptr) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: Failed CreateEvent() in StartAddressChangeNotification().", kName);
  }
  if (changed != nullptr) {
    WSAOVERLAPPED overlapped{};
    overlapped.hEvent = changed;
    // Asks for the next change; a pending answer is the normal one.
    auto arm = [&] {
      DWORD returned = 0;
      const int result = WSAIoctl(sock, SIO_ADDRESS_LIST_CHANGE, nullptr, 0, nullptr, 0, &returned, &overlapped, nullptr);
      const bool armed = result == 0 || WSAGetLastError() == WSA_IO_PENDING;
      if (!armed) BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: Failed WSAIoctl() for SIO_ADDRESS_LIST_CHANGE.", kName);
      return armed;
    };
    if (arm()) {
      // An address the card got before the watch was armed sends no change: the watch looks
      // once itself, and a card without an adapter yet has no address.
      if (!UpdateConnectionStatus(card.c_str(), true)) postMessage(WIFI_MESSAGE_IP, 0, 0);
      const HANDLE waits[] = {changed, m_hEventIP};
      while (!m_bIpStop) {
        // The change event has index 0 and the stop event index 1, so anything but WAIT_OBJECT_0
        // covers both a stop and a failed wait.
        const DWORD which = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        if (which != WAIT_OBJECT_0 || m_bIpStop) break;
        // Armed before the addresses are read, so a change that arrives during the reading still
        // wakes the next wait.
        if (!arm()) break;
        UpdateConnectionStatus(card.c_str());
      }
    }
    CloseHandle(changed);
  }
  if (sock != INVALID_SOCKET) closesocket(sock);
  WSACleanup();
}
