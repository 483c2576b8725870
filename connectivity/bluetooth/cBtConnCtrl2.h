// The controller of the board's Bluetooth module (an ESP32 on "COM2:" of boards of kind 2).
// Callers post a wanted command (off, scan, disconnect, connect to a device); the worker thread
// "btconnctrl2" powers the module, waits for its stack and acts until the module matches the
// wish. The state query never blocks. On other boards every operation does nothing and gives
// its neutral value, logging once per controller that the hardware is missing.
#pragma once

#include "app/btmenu/bt_controller_hooks.h"
#include "connectivity/bluetooth/CSerial2.h"
#include "connectivity/bluetooth/bt_board.h"
#include "connectivity/bluetooth/cBtReceiver.h"

#include <atomic>
#include <cstdint>
#include <future>
#include <mutex>
#include <optional>
#include <vector>

using enState_t = eBtControllerState;

enum eBtWanted {
  eBtWantOff = 0,
  eBtWantScan = 1,
  eBtWantDisconnect = 2,
  eBtWantConnect = 3,
};

// Outcome of the request last sent to the module.
enum eBtResponse {
  eBtResponseWaiting = 0,
  eBtResponseDone = 1,
  eBtResponseBad = 2,
  eBtResponseTimedOut = 3,
};

// What became of a link that went down while a connect was wished, for the user to hear once.
enum eBtLinkReport {
  eBtLinkReportNone = 0,
  eBtLinkReportLost = 1,  // a reconnect to the device failed
  eBtLinkReportBack = 2,  // the link came back after a lost report
};

// No remote key is pending.
constexpr int kBtNoButton = 255;
// What GetButton gives once after the linked headset went away unasked: the headset's own Stop,
// so that playback stops where it is instead of going on through the loudspeaker.
constexpr int kBtLinkLostButton = 'F';

class cBtConnCtrl2 : private cBtPacketSink {
public:
  // The process-wide controller over the real board, built on first use.
  static cBtConnCtrl2& getInstance();
  // A controller of its own over `board` (which must outlive it); nothing runs until
  // StartWorker.
  explicit cBtConnCtrl2(cBtBoard& board);
  // Stops the worker and closes the port.
  ~cBtConnCtrl2() override;
  cBtConnCtrl2(const cBtConnCtrl2&) = delete;
  cBtConnCtrl2& operator=(const cBtConnCtrl2&) = delete;

  // The state's name, "enState_t?" for unknown values.
  static const char* stateName(int state);

  // Starts the worker unless one runs and returns once it has reset the link, so that a wish
  // posted afterwards is kept; false on other boards or when no thread could be made.
  bool StartWorker();
  // Ends the worker and waits for it (no time limit); the only operation without board check.
  void StopWorker();
  // The stored state, or eStConnected while a link is up (then `connected`, when given, gets
  // the linked device).
  enState_t state(BtDeviceRecord* connected = nullptr);
  // Posts a new wish; a wish equal to the current one changes nothing, not even the target.
  void setWanted(eBtWanted wanted, const BtDeviceRecord* device = nullptr);
  // Wishes a scan (true) or no link (false).
  void audioBtScan(bool scan);
  // Wishes a link to the device.
  void audioBtConnectTo(const BtDeviceRecord& device);
  // Wishes the module off and waits for it from the caller's thread, forcing the state to
  // eStNotPowered after 15 s.
  void audioBtOff();
  // Copies the last finished scan of the current scan wish into `devices`; false (and
  // `devices` untouched) while none is ready.
  bool audioBtGetDevicesList(std::vector<BtDeviceRecord>& devices);
  // The last device a link succeeded to in this run, if any. A copy: the worker may replace it.
  std::optional<BtDeviceRecord> lastBtDevice();
  bool lastBtDeviceValid();
  // The AVRCP id of a pending remote key of the linked device, or 255; volume keys are
  // applied here and give 255. After a link lost unasked: kBtLinkLostButton, once.
  int GetButton();
  // Takes the pending report on a link that went down while a connect was wished: Lost once,
  // at the first failed reconnect, Back when the link comes up again after that; None
  // otherwise. A new wish drops it.
  eBtLinkReport takeLinkReport();
  // One read pass over the port on the caller's thread.
  void poll();
  // Stops the worker and leaves the module powered with its enable pin low, so that an
  // outside programmer can reset and reflash it. The worker is not restarted.
  void enableReflash();

  // Whether the board has the module; logs the first refusal with the operation's name.
  bool hasModule(const char* operation);

  // Hands received bytes to the receiver, as the read pass does (fuzzing and tests).
  void bt_Serial_clb(const uint8_t* data, size_t length);

private:
  // Tests read and preset the link fields.
  friend struct BtControllerProbe;

  // Packet meanings.
  void ParseResponse(const BtFrameHeader& header, const uint8_t* payload) override;
  void ParseNewPacket2(const uint8_t* packet, size_t length) override;
  void parseScanResponse(const BtFrameHeader& header, const uint8_t* payload);
  void parseStackEvent(const uint8_t* envelope, const uint8_t* event, size_t size);
  // The link went down: when it was up and a connect is still wished, the headset was lost
  // (out of reach, switched off), which playback and the user hear of at once.
  void noteLinkDown();
  void DumpHciPacket(uint8_t sequence, const uint8_t* event, size_t size);
  void onHciState(uint8_t value);

  // Worker side.
  static DWORD workerProc(LPVOID self);
  DWORD worker();
  void doUserCommands();
  bool waitStackWorking();
  void scanOnce();
  bool _connect();
  // Follows a connect wish's links for the link report.
  void noteConnectOutcome(bool linked);
  // Forgets the current wish's links and a pending report; the caller holds the lock.
  void clearLinkReport();
  bool _disconnect(bool force);
  void closeLink();
  bool waitResponse();
  void _StartConnect();
  void _StartDisconnect();
  void _StartScan();
  void sendRequest(const char* name, uint8_t opcode, uint8_t awaited, const uint8_t* payload, uint16_t length);
  void PowerOn();
  void PowerOff();
  void resetLink();
  void SetEnPin(bool on);
  // One read pass; the bytes read. Takes the lock.
  size_t readSerial();
  void setState(enState_t state);
  void setUnpoweredAfterTimeout();

  void stopWorkerThread();

  cBtBoard& m_board;
  std::atomic<bool> m_unavailableLogged{false};

  uint8_t m_rxBuffer[2048] = {};
  BtDeviceRecord m_lastDevice;
  bool m_lastDeviceValid = false;
  HANDLE m_hThread = nullptr;
  HANDLE m_hWakeEvent = nullptr;
  std::atomic<bool> m_powered{false};
  std::atomic<bool> m_linkUp{false};
  std::atomic<bool> m_connComplete{false};
  std::atomic<bool> m_connSuccess{false};
  std::atomic<uint8_t> m_connStatus{255};
  BtDeviceRecord m_targetDevice;
  BtDeviceRecord m_connectedDevice;
  std::atomic<bool> m_stopRequest{false};
  std::atomic<bool> m_devicesReady{false};
  std::atomic<bool> m_hciWorking{false};
  // Re-entrant: public operations take it and call each other. Never held across a sleep.
  std::recursive_mutex m_lock;
  uint8_t m_connections = 0;
  std::vector<BtDeviceRecord> m_scanResults;
  cBtReceiver m_receiver{*this};
  std::atomic<enState_t> m_state{eStNotPowered};
  std::atomic<eBtWanted> m_wanted{eBtWantOff};
  std::atomic<uint32_t> m_awaitedOpcode{0};
  std::atomic<uint32_t> m_response{eBtResponseWaiting};
  std::vector<BtDeviceRecord> m_devices;
  int m_button = kBtNoButton;
  bool m_linkLost = false;
  // Under m_lock: a link came up under the current connect wish, so a failure is a failed
  // reconnect; one was reported and the link has not come back since; the pending report.
  bool m_linkedThisWish = false;
  bool m_reconnectFailed = false;
  eBtLinkReport m_linkReport = eBtLinkReportNone;
  CSerial2 m_Serial;
  // StartWorker, StopWorker and enableReflash may come from several threads.
  std::mutex m_threadLock;
  // Set by a new worker once its start-up reset is done; a wish waits for it (the reset
  // clears the wish), the start does not, so the caller's thread never waits for the module.
  std::promise<void> m_workerReset;
  std::mutex m_resetLock;
  std::shared_future<void> m_workerResetDone;
  void awaitWorkerReset();
};
