// The module's life: the pins that power it, the timed steps of its boot, programming run,
// association, address and WPS, and what it publishes ("ESP2:", the adapter).
#include "platform/board/wifi/esp_state.h"

#include "platform/clock/clock.h"
#include "platform/iphlp/iphlpapi.h"
#include "platform/wince/events.h"

#include <cstring>

namespace {

struct sPins {
  DWORD enable, reset, power;
};

sPins pinsOf(int hardwareKind)
{
  // Kind 230 has its own wiring; any other value gets the second set. The order is enable, reset,
  // power.
  return hardwareKind == 230 ? sPins{100, 52, 42} : sPins{101, 45, 46};
}

}  // namespace

cEsp8266Model::sState::sState(cGpioModel& gpioModel, int hardwareKind)
    : gpio(gpioModel), pinEnable(pinsOf(hardwareKind).enable), pinReset(pinsOf(hardwareKind).reset),
      pinPower(pinsOf(hardwareKind).power)
{
}

void cEsp8266Model::sState::start()
{
  {
    std::lock_guard<std::mutex> guard(lock);
    // onPin recognises a falling edge by comparing with the stored level, so the levels have to be
    // known before the first notification.
    levelEnable = gpio.level(pinEnable);
    levelReset = gpio.level(pinReset);
    levelPower = gpio.level(pinPower);
  }
  worker = std::thread([this] { runTimedEvents(); });
  // The observer holds no reference: stop() removes it before the state can go.
  observer = gpio.addPinObserver([this](DWORD pin, int level) { onPin(pin, level); });
}

// The order matters. The observer goes first so that no pin change can restart the chip, then the
// flag and the cleared queue let the worker finish. The join happens without the lock, which the
// worker needs to leave its loop. It must not be called from the worker itself. The final
// publish() withdraws the device and the adapter because stopping is set.
void cEsp8266Model::sState::stop()
{
  gpio.removePinObserver(observer);
  {
    std::lock_guard<std::mutex> guard(lock);
    stopping = true;
    timed.clear();
    powerLostLocked();
  }
  changed.notify_all();
  if (worker.joinable()) worker.join();
  publish();
}

void cEsp8266Model::sState::onPin(DWORD pin, int level)
{
  bool wasUp = false;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (stopping) return;
    const int oldEnable = levelEnable;
    if (pin == pinEnable) levelEnable = level;
    else if (pin == pinReset) levelReset = level;
    else if (pin == pinPower) levelPower = level;
    else return;
    // booting stays true for as long as the module is up, not just during its start; only
    // powerLostLocked clears it.
    wasUp = booting;
    if (booting && (levelReset == 0 || levelPower == 0)) {
      // The registry holds every flash outcome before the module's new state can be seen.
      if (powerLostLocked()) esp_flash_record(3, "power lost while flashing");
    } else if (!booting && pin == pinEnable && oldEnable == 1 && level == 0 && levelReset == 1 && levelPower == 1) {
      // The end of card enable's high pulse with power on and reset released starts the chip.
      booting = true;
      ++powerCycles;
      const uint64_t generation = ++powerGeneration;
      after(timings.driverMs, [this, generation] { driverAppears(generation); });
    }
  }
  if (wasUp) {
    changed.notify_all();
    publish();
  }
}

// Brings everything back to the unpowered state; the caller holds the lock. Timed steps are not
// removed from the queue but outdated: if a boot ran as generation 5, the loss makes it 6 and the
// next start 7, so a step carrying 5 returns without effect. True means a programming run was cut
// short, which onPin then writes to the registry.
bool cEsp8266Model::sState::powerLostLocked()
{
  ++powerGeneration;
  ++wpsGeneration;
  booting = false;
  driver = false;
  runtime = false;
  mode = 0;
  scanning = false;
  disassociateLocked();
  if (!flashing) return false;
  flashing = false;
  flashState = 3;
  flashError = "power lost while flashing";
  ++flashRuns;
  return true;
}

void cEsp8266Model::sState::disassociateLocked()
{
  // Advancing the number voids a pending associate() or addressArrives(), which would otherwise
  // bring back the join just dropped.
  ++attemptGeneration;
  association.reset();
  adapter.reset();
}

void cEsp8266Model::sState::driverAppears(uint64_t generation)
{
  {
    std::lock_guard<std::mutex> guard(lock);
    // With this fault no further step is scheduled, so the boot stays here until the module is
    // power-cycled.
    if (generation != powerGeneration || faults[eFaultNeverAppears]) return;
  }
  // Registry and image files are read outside the lock; the generation is checked again.
  const bool programming = esp_flash_forced();
  sEspFlashPlan plan;
  if (programming) plan = esp_flash_plan();
  {
    std::lock_guard<std::mutex> guard(lock);
    // Power may have been lost while the files were read; the plan then belongs to a dead boot and
    // is dropped.
    if (generation != powerGeneration) return;
    driver = true;
    flashState = 0;
    flashError.clear();
    if (programming) {
      flashing = true;
      flashState = 1;
      // The run starts even when the plan has failed; flashEnds reports the error after the usual
      // programming time.
      flashTarget = plan.target;
      esp_flash_record(1, "");
      after(timings.flashMs, [this, generation, plan] { flashEnds(generation, plan); });
    } else {
      after(timings.runtimeMs, [this, generation] { runtimeComesUp(generation); });
    }
  }
  changed.notify_all();
  publish();
}

void cEsp8266Model::sState::flashEnds(uint64_t generation, const sEspFlashPlan& plan)
{
  {
    std::lock_guard<std::mutex> guard(lock);
    if (generation != powerGeneration || !flashing) return;
    flashing = false;
    ++flashRuns;
    // The injected fault wins over a bad plan. In both failures version keeps its old value and
    // runtime stays false, so requests that need the runtime are refused until a later boot brings
    // it up.
    if (faults[eFaultFlash]) {
      flashState = 3;
      flashError = "flash write failed";
    } else if (!plan.ok) {
      flashState = 3;
      flashError = plan.error;
    } else {
      flashState = 2;
      flashError.clear();
      version = plan.target;
      ++flashSuccesses;
      // The new firmware starts at once, so that its version can be read.
      runtime = true;
      mode = ESP_MODE_NORMAL;
    }
    esp_flash_record(flashState, flashError);
  }
  changed.notify_all();
}

void cEsp8266Model::sState::runtimeComesUp(uint64_t generation)
{
  {
    std::lock_guard<std::mutex> guard(lock);
    if (generation != powerGeneration || faults[eFaultRuntimeNotReady]) return;
    runtime = true;
    mode = ESP_MODE_NORMAL;
  }
  changed.notify_all();
}

void cEsp8266Model::sState::associate(uint64_t attempt, const EspConnectRecord& request)
{
  {
    std::lock_guard<std::mutex> guard(lock);
    if (attempt != attemptGeneration) return;
    ++joinsDecided;
    // An SSID of 32 or a key of 64 characters fills its field without a NUL, so the length has to
    // be bounded by the field.
    const size_t ssidLength = strnlen(reinterpret_cast<const char*>(request.ssid), sizeof request.ssid);
    const std::string ssid(reinterpret_cast<const char*>(request.ssid), ssidLength);
    const std::string key(request.key, strnlen(request.key, sizeof request.key));
    for (const sNetwork& network : networks) {
      if (network.ssid != ssid) continue;
      if (request.bssidRequired == 1 && memcmp(network.bssid.data(), request.bssid, 6) != 0) continue;
      // The first access point that matches name and, if required, BSSID decides. A wrong key ends
      // the attempt without trying others of the same name, and open networks ignore the key.
      if (network.authMode != 0 && network.key != key) return;
      association = sAssociation{network.ssid, network.bssid, network.rssi};
      after(timings.addressMs, [this, attempt] { addressArrives(attempt); });
      return;
    }
  }
}

void cEsp8266Model::sState::addressArrives(uint64_t attempt)
{
  {
    std::lock_guard<std::mutex> guard(lock);
    if (attempt != attemptGeneration || !association) return;
    if (addressHeld) {
      // Remembers which attempt is waiting for its address; nothing is published for now.
      heldAddressAttempt = attempt;
      return;
    }
    switch (join) {
    case eJoinAddress:
      adapter = std::make_pair(address, gateway);
      break;
    case eJoinLinkLocal: {
      // Derived from the access point so that one network always gives the same address.
      const auto& bssid = association->bssid;
      // The remainder plus 1 keeps both numbers within 1 to 254: bytes 0xFE and 0x10 give
      // 169.254.1.17. The gateway stays empty.
      adapter = std::make_pair("169.254." + std::to_string(1 + bssid[4] % 254) + "." +
                                   std::to_string(1 + bssid[5] % 254),
                               std::string());
      break;
    }
    case eJoinNoAddress:
      // The module stays associated but never gets an adapter.
      return;
    }
  }
  publish();
}

void cEsp8266Model::sState::wpsEnds(uint64_t run)
{
  {
    std::lock_guard<std::mutex> guard(lock);
    if (run != wpsGeneration) return;
    // Cleared first, so a run without credentials leaves an all-zero record. The event is
    // signalled in that case too, and the caller has to inspect the record to tell the two apart.
    wpsResult = EspConnectRecord{};
    if (wpsEmptyLeft > 0) {
      --wpsEmptyLeft;
    } else if (wpsAnswer) {
      memcpy(wpsResult.ssid, wpsAnswer->ssid.data(), std::min(wpsAnswer->ssid.size(), sizeof wpsResult.ssid));
      memcpy(wpsResult.key, wpsAnswer->key.data(), std::min(wpsAnswer->key.size(), sizeof wpsResult.key));
      // The credentials name the network; joining any of its access points is fine.
      wpsResult.bssidRequired = 0;
      memcpy(wpsResult.bssid, wpsAnswer->bssid.data(), sizeof wpsResult.bssid);
    }
  }
  wince_signal_named_event(ESP_WPS_EVENT_NAME);
}

// The caller must hold the lock, which guards the queue. All waiters are woken because requests
// sleep on the same condition variable, and waking just one might miss the worker.
void cEsp8266Model::sState::after(uint32_t ms, std::function<void()> action)
{
  timed.emplace(clock_deadline(ms), std::move(action));
  changed.notify_all();
}

void cEsp8266Model::sState::runTimedEvents()
{
  std::unique_lock<std::mutex> guard(lock);
  while (!stopping) {
    if (timed.empty()) {
      changed.wait(guard);
      continue;
    }
    const auto next = timed.begin();
    // A copy: the event may be cancelled while the thread waits for it.
    const auto deadline = next->first;
    if (std::chrono::steady_clock::now() < deadline) {
      // After any wake-up the loop starts over, since an earlier event may have been added or the
      // queue cleared meanwhile.
      changed.wait_until(guard, deadline);
      continue;
    }
    // Taken out of the queue before unlocking, because others may change the queue while the
    // action runs. The actions take the lock themselves and would deadlock if it were still held.
    std::function<void()> action = std::move(next->second);
    timed.erase(next);
    guard.unlock();
    action();
    guard.lock();
  }
}

// Brings the registered device and the adapter in line with the state. publishLock is held
// throughout, so that concurrent calls cannot apply an older snapshot after a newer one. The
// state's lock is held only for the snapshot, not during the calls to the outside. Callers must
// not hold it.
void cEsp8266Model::sState::publish()
{
  std::lock_guard<std::mutex> order(publishLock);
  bool wantDriver = false;
  std::optional<std::pair<std::string, std::string>> wantAdapter;
  {
    std::lock_guard<std::mutex> guard(lock);
    wantDriver = driver && !stopping;
    if (!stopping) wantAdapter = adapter;
  }
  // Comparing with what was last published makes repeated calls harmless: the device is not
  // registered or removed twice.
  if (wantDriver != publishedDriver) {
    if (wantDriver) {
      auto device = std::make_shared<cEspDriver>(shared_from_this());
      // Every call of the registered function hands out the same driver object.
      wince_register_device(ESP_DEVICE_NAME, [device] { return device; });
    } else {
      wince_unregister_device(ESP_DEVICE_NAME);
    }
    publishedDriver = wantDriver;
  }
  if (wantAdapter != publishedAdapter) {
    if (wantAdapter) iphlp_set_adapter(ESP_ADAPTER_NAME, wantAdapter->first, wantAdapter->second);
    else iphlp_remove_adapter(ESP_ADAPTER_NAME);
    publishedAdapter = wantAdapter;
  }
}
