// The path of a card managed by Wireless Zero Configuration: scans and signal through
// NDISUIO ("UIO1:"), joins through WZC's preferred networks, and the WZC event log thread
// "boardctl:htWZC".
#include "boardctl/WiFiEx/CWiFiEx.h"

#include "boardctl/WiFiEx/wifi_scanlist.h"
#include "boardctl/WiFiEx/wzc_security.h"
#include "boardctl/log/boardlog.h"
#include "platform/clock/clock.h"
#include "platform/wince/devices.h"
#include "platform/wince/handles.h"
#include "platform/wince/lasterror.h"
#include "platform/wince/msgqueue.h"
#include "platform/wince/waits.h"
#include "platform/wzc/ndisuio.h"
#include "platform/wzc/wzc_events.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Serves a card that Windows manages itself. Scans, the network list and the signal go as OID
// requests through ndisuio, whose buffers hold a request header followed by the data. A join only
// puts the network into the preferred list and does not wait for the outcome; that arrives as
// events on a message queue, read by a thread of its own. That thread stores the connected SSID
// and BSSID under m_itemLock, the lock that also guards the scan list, and GetConnected matches
// the two.
constexpr DWORD kDrainPauseMs = 100;
// Room for the list alone; the request header is added on top when the buffer is made.
constexpr size_t kBssidListBytes = 25000;

// One OID call on "UIO1:" for the adapter; the data follows the request header in `buffer`.
bool ndisuio(DWORD code, DWORD oid, const std::wstring& adapter, std::vector<uint8_t>& buffer, DWORD& returned,
             DWORD& error)
{
  // `buffer` must hold at least NDISUIO_OID_HEADER bytes. Only the header part of the structure is
  // copied, so data the caller placed behind it survives. The request keeps a pointer to the
  // adapter name, so `adapter` must live until the call returns.
  NDISUIO_QUERY_OID request{};
  request.Oid = oid;
  request.ptcDeviceName = adapter.c_str();
  std::memcpy(buffer.data(), &request, NDISUIO_OID_HEADER);
  returned = 0;
  HANDLE device = CreateFile(L"UIO1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (device == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return false;
  }
  // One buffer serves as input and output: the answer overwrites the request, and its data again
  // starts behind the header.
  const BOOL ok = DeviceIoControl(device, code, buffer.data(), static_cast<DWORD>(buffer.size()), buffer.data(),
                                  static_cast<DWORD>(buffer.size()), &returned, nullptr);
  // The error is fetched before CloseHandle, which may change the last error.
  error = ok ? ERROR_SUCCESS : GetLastError();
  CloseHandle(device);
  return ok != FALSE;
}

// Stops at a zero or at `limit`, so a field filled to its end without a terminator is read
// correctly. Characters outside ASCII become '?', one for each UTF-16 unit: "Café" gives "Caf?".
std::string narrow(const char16_t* text, size_t limit)
{
  std::string out;
  for (size_t i = 0; i < limit && text[i] != 0; ++i) out.push_back(text[i] < 0x80 ? static_cast<char>(text[i]) : '?');
  return out;
}

}  // namespace

void CWiFiEx::wzcStartScan()
{
  static const char* const kName = "CWiFiEx::StartScan";
  std::vector<uint8_t> buffer(NDISUIO_OID_HEADER + 4, 0);
  DWORD returned = 0;
  DWORD error = 0;
  if (!ndisuio(IOCTL_NDISUIO_SET_OID_VALUE, OID_802_11_BSSID_LIST_SCAN, cardName(), buffer, returned, error)) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: Error OID_802_11_BSSID_LIST_SCAN error = %d", kName,
         static_cast<int>(error));
    return;
  }
  // As with the module, flag, status and timer change only after the request was accepted.
  m_bApConnectedNotified = false;
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: change status to _WIFI_SCANNING", kName);
  setStatus(_WIFI_SCANNING);
  SetTimer(kScanTimerMs);
}

void CWiFiEx::wzcReadScanList()
{
  static const char* const kName = "CWiFiEx::ScanTimer";
  std::vector<uint8_t> buffer(NDISUIO_OID_HEADER + kBssidListBytes, 0);
  DWORD returned = 0;
  DWORD error = 0;
  if (!ndisuio(IOCTL_NDISUIO_QUERY_OID_VALUE, OID_802_11_BSSID_LIST, cardName(), buffer, returned, error)) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: Error IOCTL_NDISUIO_QUERY_OID_VALUE error = %d", kName,
         static_cast<int>(error));
    return;
  }
  // `returned` counts the header too. An answer no longer than the header gives 0 instead of
  // wrapping to a huge unsigned size, and one larger than the buffer is cut to it: 300 bytes
  // beyond the header give 300.
  const size_t bytes = returned > NDISUIO_OID_HEADER ? std::min<size_t>(returned, buffer.size()) - NDISUIO_OID_HEADER : 0;
  std::vector<WifiScanRecord> records;
  const uint32_t count = wzc_convert_bssid_list(buffer.data() + NDISUIO_OID_HEADER, bytes, cardKind(), records);
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: NumberOfItems = %d", kName, static_cast<int>(count));
  // Sorted while still local, so the lock is held only for the move. On a failed query the method
  // has already returned and the old list stays.
  wifi_sort_scanlist(records);
  std::lock_guard<std::mutex> guard(m_itemLock);
  m_scanList = std::move(records);
}

void CWiFiEx::wzcRefreshRssi(WifiScanRecord& record)
{
  std::vector<uint8_t> buffer(NDISUIO_OID_HEADER + 4, 0);
  DWORD returned = 0;
  DWORD error = 0;
  // The answer must contain the header and a full four-byte value. Otherwise the record keeps the
  // signal it came with, and GetConnected still succeeds.
  if (!ndisuio(IOCTL_NDISUIO_QUERY_OID_VALUE, OID_802_11_RSSI, cardName(), buffer, returned, error) ||
      returned < NDISUIO_OID_HEADER + 4) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: Error IOCTL_NDISUIO_QUERY_OID_VALUE error = %d",
         "CWiFiEx::GetConnected", static_cast<int>(error));
    return;
  }
  std::memcpy(&record.rssi, buffer.data() + NDISUIO_OID_HEADER, 4);
}

// Turns the configuration into a WZC network, lets the key be checked and converted, and adds the
// network only if that succeeded. The other results are logged and leave the preferred list as it
// was.
void CWiFiEx::wzcConnect(const WifiNetConfig& config)
{
  static const char* const kName = "CWiFiEx::InterpretEncryptionKeyValue";
  WZC_WLAN_CONFIG network = wzc_network_of(config);
  // The key may fill its whole field with no terminating zero, so the search is bounded by the
  // field size. "abcdefgh" followed by a zero gives 8; with no zero found, the full field counts.
  const void* end = std::memchr(config.key, 0, sizeof config.key);
  const size_t keyLength = end == nullptr ? sizeof config.key : static_cast<const char*>(end) - config.key;
  switch (InterpretEncryptionKeyValue(network, config.key, keyLength, config.encryption)) {
  case eWzcKeyOk:
    AddToPreferredNetworkList(network);
    break;
  case eWzcKeyBadIndex:
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: invalid key index", kName);
    break;
  case eWzcKeyBadValue:
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: invalid key value", kName);
    break;
  case eWzcKeyBadPassphrase:
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: WPA-PSK/TKIP key should be 8-63 char long string", kName);
    break;
  }
  // Wipes the local copy of the key. The switch has no early return, so this runs for good and
  // rejected keys alike; a return added above would skip it.
  std::memset(network.KeyMaterial, 0, sizeof network.KeyMaterial);
}

// Works by reading the whole preferred list, changing it and writing it back, because setting
// INTF_PREFLIST hands over a complete list. If the read fails nothing is written, as that would
// lose the entries already there.
void CWiFiEx::AddToPreferredNetworkList(const WZC_WLAN_CONFIG& network)
{
  static const char* const kName = "CWiFiEx::AddToPreferredNetworkList";
  INTF_ENTRY_EX entry;
  entry.wszGuid = cardName();
  DWORD outFlags = 0;
  DWORD status = WZCQueryInterfaceEx(nullptr, INTF_PREFLIST, &entry, &outFlags);
  if (status != ERROR_SUCCESS) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: WZCQueryInterfaceEx: error dwStatus=0x%0X, dwOutFlags=0x%0X", kName,
         static_cast<unsigned>(status), static_cast<unsigned>(outFlags));
    return;
  }
  // Only length and bytes of the SSID are compared. A network already listed counts as known
  // whatever its key, and its entry is left as it is.
  const bool known = std::any_of(entry.rdStSSIDList.begin(), entry.rdStSSIDList.end(), [&](const WZC_WLAN_CONFIG& item) {
    return item.SsidLength == network.SsidLength && std::memcmp(item.Ssid, network.Ssid, network.SsidLength) == 0;
  });
  if (known) {
    BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s:Is already in the [Preferred Networks] list", kName);
    return;
  }
  // Goes in at the front, ahead of the older entries: C added to A, B gives C, A, B.
  entry.rdStSSIDList.insert(entry.rdStSSIDList.begin(), network);
  status = WZCSetInterfaceEx(nullptr, INTF_PREFLIST, &entry, &outFlags);
  // The local list holds key material, also that of the older entries. It is wiped after the call
  // has used it but before the status is tested, so a failed call is covered too.
  for (WZC_WLAN_CONFIG& item : entry.rdStSSIDList) std::memset(item.KeyMaterial, 0, sizeof item.KeyMaterial);
  if (status != ERROR_SUCCESS) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: WZCSetInterfaceEx: error dwStatus=0x%0X, dwOutFlags=0x%0X", kName,
         static_cast<unsigned>(status), static_cast<unsigned>(outFlags));
  }
}

// Hands over an entry whose list was never filled. Nothing is queried first, so the empty list
// replaces whatever was preferred before.
void CWiFiEx::ResetPreferredList()
{
  static const char* const kName = "CWiFiEx::ResetPreferredList";
  INTF_ENTRY_EX entry;
  entry.wszGuid = cardName();
  DWORD outFlags = 0;
  const DWORD status = WZCSetInterfaceEx(nullptr, INTF_PREFLIST, &entry, &outFlags);
  if (status != ERROR_SUCCESS) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: WZCSetInterfaceEx: error dwStatus=0x%0X, dwOutFlags=0x%0X", kName,
         static_cast<unsigned>(status), static_cast<unsigned>(outFlags));
    return;
  }
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: now, WZC resets [Preferred Networks]", kName);
}

DWORD CWiFiEx::UpdateStatusThread(LPVOID self)
{
  static_cast<CWiFiEx*>(self)->runUpdateStatus();
  return 0;
}

void CWiFiEx::runUpdateStatus()
{
  static const char* const kName = "CWiFiEx::UpdateStatusThread";
  // The queue is opened for reading, which is what the final TRUE selects, with messages of one
  // event record each. MSGQUEUE_ALLOW_BROKEN lets it exist while no writer has it open.
  MSGQUEUEOPTIONS options{sizeof(MSGQUEUEOPTIONS), MSGQUEUE_ALLOW_BROKEN, WZC_EVENT_QUEUE_MESSAGES,
                          sizeof(WZC_EVENT_RECORD), TRUE};
  HANDLE queue = CreateMsgQueue(WZC_EVENT_QUEUE_NAME, &options);
  if (queue == nullptr) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: g_hMsgQueue == NULL", kName);
    return;
  }
  const HANDLE waits[] = {queue, m_hWzcStop};
  while (!m_bEnding) {
    // The queue comes first in the array, so a signal of m_hWzcStop or a failed wait gives another
    // value and ends the loop. The stop event is needed because the wait has no timeout.
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 || m_bEnding) break;
    WZC_EVENT_RECORD event;
    DWORD bytes = 0;
    DWORD flags = 0;
    // A timeout of 0 makes the read return at once when the queue is empty, so one wake-up takes
    // all waiting events.
    while (ReadMsgQueue(queue, &event, sizeof event, &bytes, 0, &flags)) {
      // A message may be shorter than the record. The rest is zeroed so that no field is read from
      // uninitialised memory; a missing code thus becomes 0, which is skipped.
      if (bytes < sizeof event) std::memset(reinterpret_cast<uint8_t*>(&event) + bytes, 0, sizeof event - bytes);
      if (event.code != 0) logWzcEvent(event);
    }
    if (m_bEnding) break;
    // Lets further events gather before the next round. An ending thread leaves just above and
    // does not sit through the pause.
    Sleep(kDrainPauseMs);
  }
  CloseMsgQueue(queue);
}

// Logs the event and, for codes 3, 6 and 14, stores its network as the connected one. The failure
// codes only log, so the stored network stays until another one replaces it; GetConnected
// therefore tests the status before using it.
void CWiFiEx::logWzcEvent(const WZC_EVENT_RECORD& event)
{
  static const char* const kName = "CWiFiEx::UpdateStatusThread";
  const std::string name = narrow(event.interfaceName, sizeof event.interfaceName / sizeof event.interfaceName[0]);
  // One byte longer than the field, so an SSID that fills it completely still ends in a zero.
  char ssid[sizeof event.ssid + 1] = {};
  std::memcpy(ssid, event.ssid, sizeof event.ssid);
  const uint8_t* b = event.bssid;
  const char* iface = name.c_str();
  // Held over the whole switch because `keep` writes members that GetConnected reads from another
  // call.
  std::lock_guard<std::mutex> guard(m_itemLock);
  auto keep = [&] {
    // Clearing everything and copying one byte less than the size leaves a final zero, which the
    // strlen in GetConnected depends on.
    std::memset(m_connectedSsid, 0, sizeof m_connectedSsid);
    std::memcpy(m_connectedSsid, ssid, sizeof m_connectedSsid - 1);
    std::memcpy(m_connectedBssid, b, sizeof m_connectedBssid);
  };
  switch (event.code) {
  case 1:
    BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: [%s - %s]  Associating..", kName, iface, ssid);
    break;
  case 2:
    BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: [%s - %s]  Failed to associate!", kName, iface, ssid);
    break;
  case 3:
    BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: [%s - %s] Associated. AP [%02x-%02x-%02x-%02x-%02x-%02x]", kName, iface,
         ssid, b[0], b[1], b[2], b[3], b[4], b[5]);
    keep();
    break;
  case 4:
    BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: [%s - %s]  Close EAPOL session.", kName, iface, ssid);
    break;
  case 5:
    BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266,
         "%s: [%s - %s] Authenticating... AP [%02x-%02x-%02x-%02x-%02x-%02x] Try[%d]", kName, iface, ssid, b[0], b[1],
         b[2], b[3], b[4], b[5], static_cast<int>(event.number));
    break;
  case 6:
    BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: [%s - %s] Authenticated. AP [%02x-%02x-%02x-%02x-%02x-%02x]", kName,
         iface, ssid, b[0], b[1], b[2], b[3], b[4], b[5]);
    keep();
    break;
  case 7:
    BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: [%s - %s] Cancel authentication.", kName, iface, ssid);
    break;
  case 8:
    BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: [%s - %s] Authentication failure! No retry.", kName, iface, ssid);
    break;
  case 9:
    BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: [%s - %s] Authentication failure! Will  retry.", kName, iface, ssid);
    break;
  case 10:
    BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: [%s] Preferred list exhausted..", kName, iface);
    break;
  case 11:
    BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: [%s - %s] ReAuth... AP [%02x-%02x-%02x-%02x-%02x-%02x] arg=%lu", kName,
         iface, ssid, b[0], b[1], b[2], b[3], b[4], b[5], static_cast<unsigned long>(event.number));
    break;
  case 12:
    BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: [%s] Visible network exists while not connected..", kName, iface);
    break;
  case 13:
    BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: [%s - %s] ASSOCIATED_REQUIRES_8021X..", kName, iface, ssid);
    break;
  case 14:
    BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: [%s - %s] CONFIGURED..", kName, iface, ssid);
    keep();
    break;
  case -1:
    BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: ZeroConfig Started on [%s]", kName, iface);
    break;
  default:
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: Unknown event [0x%x]", kName, static_cast<unsigned>(event.code));
    break;
  }
}
