// Inside the simulated ESP8266: the module's state behind cEsp8266Model, its timed events and
// the driver object registered as "ESP2:". Shared by the model's files only.
#pragma once

#include "platform/board/wifi/cEsp8266Model.h"
#include "platform/board/wifi/esp_driver.h"
#include "platform/board/wifi/esp_flash.h"

#include <bitset>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

struct cEsp8266Model::sState : std::enable_shared_from_this<cEsp8266Model::sState> {
  sState(cGpioModel& gpioModel, int hardwareKind);

  // Starts the timed-event thread and watches the pins; once, right after construction.
  void start();
  // Stops watching, joins the thread, takes "ESP2:" and the adapter away.
  void stop();

  // ---- pins and power (esp_state.cpp) ----
  void onPin(DWORD pin, int level);
  void bootStarted(uint64_t generation);
  void driverAppears(uint64_t generation);
  void flashEnds(uint64_t generation, const sEspFlashPlan& plan);
  void runtimeComesUp(uint64_t generation);
  // Power or reset dropped: everything the module had is gone. Under the lock; returns
  // whether a flash was cut short (the caller records that outside the lock).
  bool powerLostLocked();
  // Drops the association and the address; under the lock.
  void disassociateLocked();
  void associate(uint64_t attempt, const EspConnectRecord& request);
  void addressArrives(uint64_t attempt);
  void wpsEnds(uint64_t run);

  // Runs `action` on the timed-event thread after `ms` of program time.
  void after(uint32_t ms, std::function<void()> action);
  void runTimedEvents();

  // Brings "ESP2:" and the adapter in line with the state; never under `lock`.
  void publish();

  // ---- driver codes (esp_codes.cpp) ----
  DWORD ioControl(DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD& returned);
  DWORD connect(const void* in, DWORD inSize);
  DWORD scanList(void* out, DWORD outSize, DWORD& returned);
  DWORD apState(void* out, DWORD outSize, DWORD& returned);
  DWORD selectMode(const void* in, DWORD inSize, void* out, DWORD outSize, DWORD& returned);
  DWORD waitRuntime(std::unique_lock<std::mutex>& guard, const void* in, DWORD inSize, void* out, DWORD outSize,
                    DWORD& returned);
  DWORD waitFlash(std::unique_lock<std::mutex>& guard, const void* in, DWORD inSize, void* out, DWORD outSize,
                  DWORD& returned);
  DWORD statistics(const void* in, DWORD inSize, void* out, DWORD outSize, DWORD& returned);
  DWORD logCode(std::unique_lock<std::mutex>& guard, DWORD code, const void* in, DWORD inSize, void* out,
                DWORD outSize, DWORD& returned);

  bool flashBusyLocked() const { return flashing || flashHeld; }

  cGpioModel& gpio;
  const DWORD pinEnable;
  const DWORD pinReset;
  const DWORD pinPower;
  int observer = 0;

  mutable std::mutex lock;
  // Wakes driver codes that wait (runtime, flash, log) on every change of the module.
  std::condition_variable changed;

  // The scripted world.
  std::vector<sNetwork> networks;
  eJoin join = eJoinAddress;
  bool addressHeld = false;
  // The join whose address came due while held.
  std::optional<uint64_t> heldAddressAttempt;
  std::string address = "192.168.1.23";
  std::string gateway = "192.168.1.1";
  std::optional<sWpsAnswer> wpsAnswer;
  unsigned wpsEmptyLeft = 0;  // runs still to end empty before the answer is given
  std::bitset<eFaultCount> faults;
  sTimings timings;

  // The module.
  int levelEnable = 0;
  int levelReset = 0;
  int levelPower = 0;
  bool booting = false;       // the power-on sequence completed and the chip runs
  bool driver = false;        // "ESP2:" should exist
  bool runtime = false;
  uint32_t mode = 0;
  uint32_t version = 1234;
  bool scanning = false;
  bool flashing = false;
  bool flashHeld = false;
  uint32_t flashState = 0;
  uint32_t flashTarget = 0;
  std::string flashError;
  unsigned flashRuns = 0;
  unsigned flashSuccesses = 0;
  struct sAssociation {
    std::string ssid;
    std::array<uint8_t, 6> bssid{};
    int rssi = 0;
  };
  std::optional<sAssociation> association;
  // The address the adapter should show: {address, gateway}.
  std::optional<std::pair<std::string, std::string>> adapter;
  EspConnectRecord wpsResult{};
  // Advanced whenever what they guard is cancelled, so that late timed events do nothing.
  uint64_t powerGeneration = 0;
  uint64_t attemptGeneration = 0;
  uint64_t wpsGeneration = 0;
  unsigned joinsDecided = 0;
  std::vector<DWORD> codes;

  // Counters of the statistics record.
  uint32_t powerCycles = 0;
  uint32_t scanEvents = 0;
  uint32_t invalidCodes = 0;
  uint32_t bytesIn = 0;
  uint32_t bytesOut = 0;
  uint32_t logLevel = 0;
  uint32_t logSetCalls = 0;
  uint32_t logWaitCalls = 0;
  uint32_t logWaitTimeouts = 0;
  uint32_t logReadCalls = 0;

  // Timed events, by host deadline.
  std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> timed;
  bool stopping = false;
  std::thread worker;

  // What is published now; guarded by publishLock, which is taken before `lock`.
  std::mutex publishLock;
  bool publishedDriver = false;
  std::optional<std::pair<std::string, std::string>> publishedAdapter;
};

// The driver object behind "ESP2:"; it keeps the state alive while a handle is open.
class cEspDriver : public cDeviceModel {
public:
  explicit cEspDriver(std::shared_ptr<cEsp8266Model::sState> state) : m_state(std::move(state)) {}
  DWORD ioControl(DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD& returned) override
  {
    return m_state->ioControl(code, in, inSize, out, outSize, returned);
  }

private:
  std::shared_ptr<cEsp8266Model::sState> m_state;
};

// The adapter name boardctl looks for.
constexpr const char* ESP_ADAPTER_NAME = "ESP8266 DEVICE 1";
constexpr const wchar_t* ESP_DEVICE_NAME = L"ESP2:";
