// The stack of named users that need Wi-Fi, and the one connect entry of every mode. While a
// name is on the stack the module stays powered; once the last user has left, an idle thread
// (and the main cycle's polls) power it off after "wifi_off_after" minutes. Lock order: this
// stack's lock, then g_wifiGlobalLock, then the worker's scan-data lock.
#pragma once

#include "boardctl/WiFiEx/wifi_records.h"
#include "connectivity/wifi_bt_if/wifi_worker.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

class WiFiConnectorContextStack {
public:
  // The process-wide stack, built on first use; starts its idle thread when none runs.
  static WiFiConnectorContextStack& getInstance();

  // Stops and joins the idle thread; call at program end (and at the end of tests) so that
  // nothing runs into static destruction. A later getInstance starts it again.
  void shutdown();

  // Adds a user and stops the idle timer.
  void push(const std::string& name);
  // Removes the newest user; the last one leaving starts the idle timer.
  void pop();

  // Says "connecting", then _connect_to; true when connected and the connection was read.
  bool connectTo(WifiNetConfig& network, bool verbose);
  // Connects to this one network under the stack's lock, speaks the connection when verbose
  // and copies its security and encryption into `network`.
  bool _connect_to(WifiNetConfig& network, bool verbose);
  // The connect of WiFiConnectorWithTimeout::Connect under the stack's lock.
  int _connect(eAllowedBreaks breaks, bool verbose, bool announceCancel);

  // Powers the module off with the reason "disconnect".
  void disconnect();
  // Removes every user, then powers the module off, logging the reason.
  void power_off(const char* reason);
  // Powers off with the stack's lock held.
  void _power_off(const char* reason);
  // The idle check: arms the timer, or powers off once it ran out.
  void _poll_disconnect();
  // Re-reads "wifi_off_after" and disarms the timer, so the next poll arms it from now.
  void reloadOffAfter();

  // What the stack holds now, for reports and tests.
  size_t depth();
  bool connected();
  bool idleArmed();
  uint32_t idleTimeoutMs();

  ~WiFiConnectorContextStack();
  WiFiConnectorContextStack(const WiFiConnectorContextStack&) = delete;
  WiFiConnectorContextStack& operator=(const WiFiConnectorContextStack&) = delete;

private:
  WiFiConnectorContextStack();

  void ensureIdleThread();
  void idleLoop();

  // Taken for a whole connect, so a second connect and the idle poll wait for it.
  std::recursive_mutex m_lock;
  bool m_connected = false;
  bool m_idleArmed = false;
  std::deque<std::string> m_names;
  uint32_t m_idleStart = 0;
  uint32_t m_idleTimeout = 0;

  std::mutex m_threadLock;
  std::condition_variable m_stopChanged;
  bool m_stop = false;
  std::thread m_idleThread;
};

struct WiFiConnectorWithTimeout {
  // Connects with the caller's break set and speech choice; a WifiConnectResult.
  static int Connect(eAllowedBreaks breaks, bool verbose, bool announceCancel);
};

// Speaks a connection in one phrase: the SSID spelled, the signal level in per cent, the MAC
// and the IP address spelled. Also used by the network query menu.
void speakWifiConnection(const WifiConnectionInfo& info);

// The signal level in per cent of an RSSI: 0 at -100 dBm or less, 100 at -50 dBm or more.
int wifiSignalPercent(int rssi);
