// The simulated ESP32 Bluetooth module: the far end of "COM2:" on a host pseudo-terminal.
// It runs while the radio supply (GPIO 46) and its enable line (GPIO 42) are both high; the
// rise of the second starts it afresh (what either side had queued on the line is dropped)
// and the fall of either resets it, dropping any link. Once running it reports its start and, a moment
// later, its working stack; then it answers the host's requests: a scan reports start, one
// result per scripted device and end; a connect is answered at once and completed a moment
// later, with success for a scripted device and a failure status otherwise or as scripted;
// a page to a device out of reach fails only when the page time has run out, as a radio's does;
// a disconnect is answered and, with a link up, completed. Keys of the linked headset and log
// lines are sent when a test or the control channel says so. Silence makes it send nothing.
// Delays are program time (platform/clock).
#pragma once

#include "platform/board/bt/bt_frames.h"
#include "platform/board/bus/cGpioModel.h"
#include "platform/board/sim/cSimPty.h"
#include "platform/wince/cFdPump.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class cBtModuleModel {
public:
  static constexpr DWORD kEnablePin = 42;
  static constexpr DWORD kSupplyPin = 46;

  // A device the module finds when it scans.
  struct sDevice {
    tBtAddress address{};
    std::string name;                   // bytes as the device announces them
    int8_t rssi = -60;                  // dBm
    uint32_t classOfDevice = 0x240404;  // audio, wearable headset
  };

  // A connect outcome that never completes: the request is answered, no event follows.
  static constexpr int kNoCompletion = -1;

  // Program-time delays: from the start to the first report, from there to the working
  // stack, between the reports of a scan, from a connect or disconnect answer to its
  // completion, and from a connect answer to its page timeout (0x04) when the device is out of
  // reach: a radio pages for the controller's whole page time (5.12 s by default) first.
  struct sTimings {
    uint32_t bootMs = 200;
    uint32_t stackMs = 300;
    uint32_t scanStepMs = 200;
    uint32_t linkMs = 300;
    uint32_t pageMs = 5120;
  };

  struct sStatus {
    bool powered = false;  // both lines high
    bool working = false;  // the stack reported working
    std::optional<tBtAddress> link;
    size_t devices = 0;
    unsigned scans = 0;
    unsigned connects = 0;
    unsigned disconnects = 0;
    unsigned keys = 0;
    size_t requests = 0;     // well-formed request frames handled
    size_t badRequests = 0;  // frames dropped
    bool silent = false;
  };

  // Watches the module's lines on the board's GPIO.
  explicit cBtModuleModel(cGpioModel& gpio);
  // Stops watching and closes the line.
  ~cBtModuleModel();
  cBtModuleModel(const cBtModuleModel&) = delete;
  cBtModuleModel& operator=(const cBtModuleModel&) = delete;

  // Opens the pseudo-terminal pair and registers the device name with its slave side; false
  // when no pseudo-terminal could be had.
  bool start(const std::wstring& device = L"COM2:");
  // Unregisters the name and closes the pair; harmless when not started.
  void stop();
  // The host path of the slave side; empty before start.
  std::string ttyPath() const;

  // ---- scripting ----
  // Adds a device, or replaces the one with the same address.
  void addDevice(const sDevice& device);
  // Removes the device; a link to it ends as the headset switching off ends it. False when
  // none has the address.
  bool removeDevice(const tBtAddress& address);
  void clearDevices();
  // What connecting to the address gives: an HCI failure status, or kNoCompletion; 0 goes
  // back to the default: success for a device added, 0x04 (page timeout) for any other.
  void setConnectOutcome(const tBtAddress& address, int status);
  void setSilent(bool silent);
  void setTimings(const sTimings& timings);
  // Sends a remote key of the headset (the AVRCP operation id); false when the stack is not
  // working. It goes out with no link up as well, so that the host's dropping can be seen.
  bool sendKey(uint8_t operationId);
  // Sends a log line of the module, split into lines that fit a packet; false when the
  // stack is not working.
  bool sendLog(const std::string& text);

  // ---- observing ----
  sStatus status() const;
  // What connecting to the address gives now, with no link up: 0 success, a failure status
  // or kNoCompletion.
  int connectOutcome(const tBtAddress& address) const;
  sTimings timings() const;
  std::vector<sDevice> devices() const;
  // The well-formed requests handled so far (their immediate answers written), in order.
  std::vector<bt_link::sRequest> requests() const;
  // Waits (program milliseconds) until at least `count` requests were handled.
  bool waitForRequests(size_t count, uint32_t ms) const;

private:
  void onPin(DWORD pin, int level);
  void boot(uint64_t generation);
  void stackUp(uint64_t generation);
  void received(const uint8_t* bytes, size_t size);
  void handle(const bt_link::sRequest& request);
  void connect(const bt_link::sRequest& request, uint64_t generation);
  void disconnect(uint64_t generation);
  void scan(uint64_t generation);
  void scanStep(uint64_t generation, uint64_t scanGeneration, size_t next);
  void completeConnect(uint64_t generation, tBtAddress address, uint8_t status);
  void completeDisconnect(uint64_t generation, uint8_t reason);
  // Under m_lock: program `action` after `ms`.
  void afterLocked(uint32_t ms, std::function<void()> action);
  int connectOutcomeLocked(const tBtAddress& address) const;
  void runTimed();
  // Under m_lock: whether work scheduled in that power generation still stands.
  bool currentLocked(uint64_t generation) const { return m_running && generation == m_generation; }

  void sendFrame(const std::vector<uint8_t>& frame);
  void sendEvent(uint8_t code, const std::vector<uint8_t>& parameters);
  void sendLogLine(const std::string& text);
  // Writes to the line, waiting a bounded time for room; bytes the host leaves unread
  // beyond that are lost, as on a wire into a full receiver.
  void writeAll(const std::vector<uint8_t>& bytes);

  cGpioModel& m_gpio;
  int m_observer = 0;

  mutable std::mutex m_lock;
  mutable std::condition_variable m_changed;
  int m_enable = 0;
  int m_supply = 0;
  bool m_running = false;
  bool m_working = false;
  uint64_t m_generation = 0;  // advanced by every start and reset of the module
  uint64_t m_scanGeneration = 0;
  std::optional<tBtAddress> m_link;
  std::vector<sDevice> m_devices;
  std::map<tBtAddress, int> m_outcomes;
  sTimings m_timings;
  sStatus m_counts;  // the counters only
  bt_link::cRequestReader m_reader;
  std::vector<bt_link::sRequest> m_requests;
  std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> m_timed;
  bool m_stopping = false;
  std::thread m_timedThread;
  std::atomic<bool> m_silent{false};

  // The line: its descriptors and the text frames' sequence numbers, under m_writeLock.
  mutable std::mutex m_writeLock;
  std::wstring m_device;
  cSimPty m_pty;
  uint8_t m_sequence = 0;
  cFdPump m_pump;  // hands what the host writes to received()
};
