// The base of the Wi-Fi manager: its connection state, the message queue that feeds the
// Wi-Fi thread, the item lock over the lists and the connected network, the repeating timer
// "boardctl:timer", and the address watch's verdict on the card's adapter.
#pragma once

#include "boardctl/WiFiEx/wifi_records.h"
#include "platform/wince/wintypes.h"

#include <atomic>
#include <deque>
#include <condition_variable>
#include <mutex>

// Connection states, as logged and as the application knows them.
constexpr DWORD _WIFI_POWER_OFF = 0;
constexpr DWORD _WIFI_WAIT_CARD = 1;
constexpr DWORD _WIFI_SCANNING = 2;
constexpr DWORD _WIFI_SCANNING_END = 3;
constexpr DWORD _WIFI_CONNECTING = 4;
constexpr DWORD _WIFI_CONNECTED = 5;

// Messages of the Wi-Fi thread.
constexpr DWORD WIFI_MESSAGE_IP = 256;
constexpr DWORD WIFI_MESSAGE_TIMER = 258;
constexpr DWORD WIFI_MESSAGE_WPS = 259;

// The Wi-Fi callback: (connected flag, code).
using WIFI_CALLBACK = void (*)(int connected, int code);

class CWiFiItem {
public:
  struct sMessage {
    DWORD message = 0;  // 0: nothing to do
    DWORD wparam = 0;
    DWORD lparam = 0;
  };

  explicit CWiFiItem(WIFI_CALLBACK callback);
  // Stops the timer.
  virtual ~CWiFiItem();
  CWiFiItem(const CWiFiItem&) = delete;
  CWiFiItem& operator=(const CWiFiItem&) = delete;

  // The operations of a Wi-Fi manager; the defaults are those of a card without a driver.
  virtual bool PowerOnNormal(DWORD timeout);
  virtual bool PowerOnForFirmwareProgramming(DWORD timeout);
  virtual bool PowerOnForWps(DWORD timeout);
  virtual bool PowerOnForProvisioning(DWORD timeout);
  virtual bool SetMode(DWORD mode);
  virtual void PowerOff();
  // The number of networks; out[0] gets it and up to max records follow.
  virtual int GetScanList(int* out, int max);
  virtual void ConnectAsync(const WifiNetConfig* items, int count);
  virtual void StopScan();
  virtual void Disconnect();
  virtual bool GetConnected(WifiScanRecord* record, char* ipText);
  virtual DWORD GetStatus();
  virtual DWORD GetFirmwareVersion();
  virtual void StartWps();
  virtual void GetWps(WifiWpsConfig* record);

  // Starts the repeating timer with the period, stopping a running one first.
  void SetTimer(DWORD ms);
  // Stops the timer; waits for its thread.
  void KillTimer();

  // Appends a message and wakes the Wi-Fi thread.
  void postMessage(DWORD message, DWORD wparam, DWORD lparam);
  // The oldest message, waiting for one; message 0 when woken with none queued.
  sMessage takeMessage();
  // Wakes a waiting takeMessage without a message.
  void wakeQueue();

  // Reads the adapters and posts what the card's address means (WIFI_MESSAGE_IP); false, with
  // nothing posted, when the card has no adapter (yet), which `quiet` keeps out of the log.
  bool UpdateConnectionStatus(const wchar_t* cardName, bool quiet = false);

  // The IP text (at most 16 characters).
  void ipText(char out[17]);

protected:
  void setStatus(DWORD status) { m_wifi_status = status; }
  void notify(int connected, int code);

  // Guards the queue, the scan list, the preferred list, the SSID, BSSID and IP text.
  std::mutex m_itemLock;
  char m_connectedSsid[33] = {};
  uint8_t m_connectedBssid[6] = {};
  char m_ipText[17] = "0.0.0.0";

  std::atomic<bool> m_bIPSet{false};
  // Ends the Wi-Fi thread.
  std::atomic<bool> m_bStop{false};

private:
  struct sTimerRun;
  static DWORD timerThread(LPVOID parameter);
  void stopTimerLocked();

  const WIFI_CALLBACK m_callback;
  // Written by the Wi-Fi thread and the export side; one word, no lock.
  std::atomic<DWORD> m_wifi_status{_WIFI_POWER_OFF};

  std::deque<sMessage> m_queue;
  std::condition_variable m_wake;
  bool m_wakeSignal = false;  // auto-reset, under m_itemLock

  std::mutex m_timerLock;
  HANDLE m_hTimerThread = nullptr;
  HANDLE m_hTimerStop = nullptr;
};
