// boardctl's Wi-Fi manager: powers the ESP8266 module through its pins, waits for its
// driver "ESP2:" and runtime firmware, scans, connects, disconnects, runs WPS and reports the
// connected network. A card managed by Wireless Zero Configuration takes the WZC path
// instead. Its threads: "boardctl:htWiFi" (messages), "boardctl:timer", "boardctl:ipnotify"
// (address changes), "boardctl:htWZC" (WZC events, for the object's life) and
// "boardctl:htWiFiWPS" (end of WPS, once started).
#pragma once

#include "boardctl/WiFiEx/CWiFiItem.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

struct WZC_WLAN_CONFIG;
struct WZC_EVENT_RECORD;

// Card kinds.
constexpr int WIFI_CARD_WZC_SDIO86861 = 0;
constexpr int WIFI_CARD_WZC_OTHER = 1;
constexpr int WIFI_CARD_ESP8266 = 4;

class CWiFiEx : public CWiFiItem {
public:
  // Powers the module off once and starts the WZC event thread.
  explicit CWiFiEx(WIFI_CALLBACK callback);
  // Powers off and ends every thread.
  ~CWiFiEx() override;

  bool PowerOnNormal(DWORD timeout) override;
  bool PowerOnForFirmwareProgramming(DWORD timeout) override;
  bool PowerOnForWps(DWORD timeout) override;
  bool PowerOnForProvisioning(DWORD timeout) override;
  // Selects the mode; true when the module then reports it.
  bool SetMode(DWORD mode) override;
  void PowerOff() override;
  int GetScanList(int* out, int max) override;
  void ConnectAsync(const WifiNetConfig* items, int count) override;
  void StopScan() override;
  void Disconnect() override;
  bool GetConnected(WifiScanRecord* record, char* ipText) override;
  DWORD GetFirmwareVersion() override;
  void StartWps() override;
  void GetWps(WifiWpsConfig* record) override;

  // Powers on (when off) and selects the mode: 1 normal, 2 WPS, 3 provisioning.
  bool PowerOnRuntime(DWORD timeout, DWORD mode);
  // Asks the module for the mode; current gets what it reports.
  bool SelectMode(DWORD mode, DWORD& current);
  // True when "ESP2:" opens (the driver is seen).
  bool ProbeEsp8266DriverLoaded();
  // Looks the card up: a WZC interface, else the ESP8266 driver. True when one was found.
  bool GetFirstWirelessNetworkCard();
  void StartScan();
  // Reads the scan list (the timer's work while scanning).
  void ScanTimer();
  // Sends the connect request for one network.
  void AddToNetworkList(const WifiNetConfig& config);
  // Gives the preferred networks found in the scan list to the card.
  void FillPreferedList();
  void SetHardware();
  void ResetHardware();

  // The card kind and name of the last lookup; the name is empty when there was no card.
  int cardKind();
  std::wstring cardName();
  bool scanAllowed() const { return m_bScanAllowed; }
  // A copy of the preferred list.
  std::vector<WifiNetConfig> preferredList();

private:
  // The pause before the next scan, and before the next look for the module's driver.
  static constexpr DWORD kScanTimerMs = 5000;

  static DWORD WiFiThread(LPVOID self);
  static DWORD IPNotificationThread(LPVOID self);
  static DWORD UpdateStatusThread(LPVOID self);
  static DWORD WiFiWpsThread(LPVOID self);
  void runWiFiThread();
  void runIPNotification();
  void runUpdateStatus();
  void runWps();
  void onIpMessage(DWORD wparam, DWORD lparam);
  void onTimerMessage();
  void watchAddresses(const std::wstring& card);
  bool waitDriver(DWORD timeout, DWORD started);
  bool waitRuntime(DWORD timeout, DWORD started);
  bool startThreads();
  void endThreads();
  bool isEsp() { return cardKind() == WIFI_CARD_ESP8266 && !cardName().empty(); }
  bool isWzc();

  // The WZC path.
  void wzcStartScan();
  void wzcReadScanList();
  void wzcConnect(const WifiNetConfig& config);
  void AddToPreferredNetworkList(const WZC_WLAN_CONFIG& network);
  void ResetPreferredList();
  void wzcRefreshRssi(WifiScanRecord& record);
  void logWzcEvent(const WZC_EVENT_RECORD& event);

  std::mutex m_cardLock;
  int m_cardKind = 0;
  std::wstring m_cardName;

  std::atomic<bool> m_bDriverSeen{false};
  std::atomic<bool> m_bScanAllowed{true};
  std::atomic<bool> m_bApConnectedNotified{false};
  std::atomic<bool> m_bConnectPending{false};
  std::atomic<DWORD> m_connectStart{0};
  std::atomic<DWORD> m_firmwareVersion{0};
  // Set by the destructor: the WZC and WPS threads end.
  std::atomic<bool> m_bEnding{false};
  // Ends the address watch.
  std::atomic<bool> m_bIpStop{false};

  // Under the item lock.
  std::vector<WifiScanRecord> m_scanList;
  std::vector<WifiNetConfig> m_preferred;
  // The driver's list; only the Wi-Fi thread reads into it.
  std::vector<uint8_t> m_scanBuffer;

  // Power-on and power-off run one at a time.
  std::recursive_mutex m_powerLock;
  HANDLE m_hEventIP = nullptr;
  HANDLE m_htWiFi = nullptr;
  HANDLE m_htIP = nullptr;
  HANDLE m_htWZC = nullptr;
  HANDLE m_hWzcStop = nullptr;
  std::mutex m_wpsLock;
  HANDLE m_hWPSEvent = nullptr;
  HANDLE m_htWPS = nullptr;
};
