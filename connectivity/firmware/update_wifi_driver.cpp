#include "connectivity/firmware/update_wifi_driver.h"

#include "app/log/sdlog.h"
#include "connectivity/firmware/esp_flash.h"
#include "connectivity/firmware/esp_package.h"
#include "connectivity/firmware/esp_registry.h"
#include "connectivity/wifi_bt_if/wifi_worker.h"
#include "platform/thrledger/thrledger.h"
#include "sound/messages/aloud.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/speech/sound_types.h"
#include "sound/volume/sound_volume.h"
#include "sound/waits/cWaitSound.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace {

constexpr const char* kFunction = "update_wifi_driver";
constexpr int kWaitSoundBeep = 1;

void announceUpdate(const EspFirmwareUpdateInfo& info, uint32_t current)
{
  cComplexPhrase phrase(ePhraseKeyStandard);
  phrase.appendMessage(info.manifestVersion < current ? "MSGID_SYS_DOWNGRADE_WIFI" : "MSGID_SYS_UPDATE_WIFI");
  phrase.appendPause();
  phrase.appendMessage("MSGID_ESP8266_UPDATE_VERSION");
  phrase.appendNumber(static_cast<int>(info.manifestVersion), 0);
  phrase.appendPause();
  phrase.appendMessage("MSGID_CURRENT_VERSION");
  phrase.appendNumber(static_cast<int>(current), 0);
  phrase.appendPause();
  phrase.appendMessage("MSGID_SYS_DONT_SWITCH_OFF");
  phrase.flush(eSoundProfileNarrator);
}

void markFlashStateActiveIfZero()
{
  uint32_t state = 0;
  if (EspGetRegDword(kEspFirmwareKey, L"FlashState", state) && state != 0) return;
  if (!EspSetRegDword(kEspFirmwareKey, L"FlashState", 1)) {
    sdlog_error("%s: failed to set FlashState=%u", "EspMarkFlashStateActiveIfZero", 1u);
  }
}

void recordFailure(const wchar_t* reason)
{
  EspSetRegDword(kEspFirmwareKey, L"FlashState", 3);
  EspSetRegSzValue(kEspFirmwareKey, L"FlashError", reason);
}

// Flashes the checked package; the module is off before and after.
void flashPackage(const EspFirmwareUpdateInfo& info, uint32_t current)
{
  std::optional<cWaitSound> beep(std::in_place, kWaitSoundBeep, true);
  const auto finish = [&beep](bool done) {
    beep->stop(true);
    beep.reset();
    if (done) {
      AloudDone();
    } else {
      AloudError();
    }
  };
  sdlog_message("%s-: update needed: forceRenew=%u, prev. chip version %u, next version %u", kFunction, 1u,
                static_cast<unsigned>(current), static_cast<unsigned>(info.manifestVersion));
  sdlog_message("%s: wifi power off before flashing", kFunction);
  wifiModulePowerOff();

  if (!EspWriteFirmwareConfig(info)) {
    sdlog_error("%s: firmware config write failed", kFunction);
    finish(false);
    return;
  }
  markFlashStateActiveIfZero();

  sdlog_message("%s: wifi power on starts flashing", kFunction);
  if (!wifiModulePowerOnForFirmwareProgramming()) {
    sdlog_error("%s: wifiModulePowerOnForFirmwareProgramming failed", kFunction);
    recordFailure(L"wifi power on failed");
    finish(false);
    return;
  }

  sdlog_message("%s: wait flash done timeout=%lu", kFunction, static_cast<unsigned long>(kEspFlashWaitMs));
  EspFlashStatus status{};
  const bool statusOk = EspWaitFlashDone(kEspFlashWaitMs, status);
  uint32_t chipCurrent = 0;
  std::string chipError;
  const bool chipOk = EspGetRegisteredChipVersion(&chipCurrent, chipError);

  EspSetRegDword(kEspFirmwareKey, L"TargetVersion", info.manifestVersion);
  if (statusOk && status.flashState == 2 && chipOk && chipCurrent == info.manifestVersion) {
    EspSetRegDword(kEspFirmwareKey, L"FlashState", 2);
    EspSetRegSzValue(kEspFirmwareKey, L"FlashError", L"");
    if (EspSetRegDword(kEspFirmwareKey, L"ForceUpdate", 0)) {
      sdlog_message("%s: ForceUpdate cleared after successful flash", kFunction);
    }
    sdlog_message("%s: flash success confirmed, chip CurrentVersion=%lu status CurrentVersion=%lu", kFunction,
                  static_cast<unsigned long>(chipCurrent), static_cast<unsigned long>(status.currentVersion));
    finish(true);
    return;
  }
  sdlog_error("%s: flash was not successful: statusOk=%u state=%lu statusCurrent=%lu target=%lu manifest=%lu chipOk=%u "
              "chipCurrent=%lu chipError=%s",
              kFunction, statusOk ? 1u : 0u, static_cast<unsigned long>(status.flashState),
              static_cast<unsigned long>(status.currentVersion), static_cast<unsigned long>(status.targetVersion),
              static_cast<unsigned long>(info.manifestVersion), chipOk ? 1u : 0u,
              static_cast<unsigned long>(chipCurrent), chipError.c_str());
  // The driver's own failure record is more precise than ours.
  if (!(statusOk && status.flashState == 3)) {
    recordFailure(statusOk ? L"unexpected flash result" : L"wait flash done failed");
  }
  finish(false);
}

uint32_t espCurrentVersion(const EspFirmwareUpdateInfo& info)
{
  return info.chipValid ? info.chipVersion : (info.registryValid ? info.registryVersion : 0);
}

// Logs the finished check; true when the module is to be flashed.
bool espReportCheck(const EspFirmwareUpdateInfo& info, bool valid)
{
  if (!valid) {
    EspLogUpdateInfo(info, "failed");
    sdlog_error("%s-: could not get ESP8266 firmware update info: %s", kFunction, info.error.c_str());
    return false;
  }
  EspLogUpdateInfo(info, "before");
  if (info.updateRequired) return true;
  const uint32_t current = espCurrentVersion(info);
  if (info.chipValid) {
    sdlog_message("%s-: update not needed, chip firmware version %u", kFunction, static_cast<unsigned>(current));
  } else {
    sdlog_message("%s-: update not needed, cached verified firmware version %u, direct query unavailable: %s",
                  kFunction, static_cast<unsigned>(current), info.chipError.c_str());
  }
  return false;
}

void espInstallUpdate(const EspFirmwareUpdateInfo& info)
{
  const uint32_t current = espCurrentVersion(info);
  // Pass-through of the line input would mix into the warning the user must hear.
  SoundSourceReset();
  announceUpdate(info, current);
  flashPackage(info, current);
  sdlog_message("%s: wifi power off after flashing", kFunction);
  wifiModulePowerOff();
  sdlog_message("%s-", kFunction);
}

// The start-up update whose module half runs beside the start. The module's power-up
// sequence takes seconds; while it runs, every Wi-Fi power change waits at the gate.
struct sEspStartupUpdate {
  std::mutex lock;
  std::condition_variable changed;
  std::thread worker;
  EspFirmwareUpdateInfo info;
  bool checking = false;     // the worker runs
  bool pending = false;      // the worker found that the module must be flashed
  bool installing = false;   // set by the installing thread, which holds g_wifiGlobalLock
};

sEspStartupUpdate& espStartupUpdate()
{
  static sEspStartupUpdate state;
  return state;
}

void espStartupGate()
{
  update_wifi_driver_finish();
}

// The module's version as the last start read it; none when it was never read or its read failed.
std::optional<uint32_t> lastReadModuleVersion()
{
  uint32_t version = 0;
  if (!EspGetRegDword(kEspFirmwareKey, L"CurrentVersion", version) || !EspIsValidVersion(version)) return std::nullopt;
  return version;
}

// No start has read the module's version or tried to flash it: a failed read or flash leaves
// a trace, a first start none.
bool moduleNeverAsked()
{
  uint32_t value = 0;
  return !EspGetRegDword(kEspFirmwareKey, L"CurrentVersion", value) &&
         !EspGetRegDword(kEspFirmwareKey, L"TargetVersion", value);
}

}  // namespace

void update_wifi_driver()
{
  sdlog_message("%s+", kFunction);
  EspFirmwareUpdateInfo info;
  const bool valid = EspGetFirmwareUpdateInfoFromRoot(info, kEspPackageRoot, kEspManifestName, true);
  if (espReportCheck(info, valid)) espInstallUpdate(info);
}

void update_wifi_driver_begin()
{
  sEspStartupUpdate& state = espStartupUpdate();
  update_wifi_driver_join();
  sdlog_message("%s+", kFunction);
  EspFirmwareUpdateInfo info;
  // Broken images are named now, in start-up's order; an unreadable manifest ends the update.
  if (!EspCheckPackageFromRoot(info, kEspPackageRoot, kEspManifestName)) {
    espReportCheck(info, false);
    return;
  }
  // A known or possible update (the module ran another version at the last start, or its
  // read or flash failed) is announced before everything else the start says. A module that
  // ran this very package, or one no start has asked yet, is asked beside the start: an update
  // it may still need then comes before its Wi-Fi is first used, or in standby.
  const std::optional<uint32_t> last = lastReadModuleVersion();
  const bool package = info.manifestValid && info.filesValid;
  if (package && last != info.manifestVersion && !moduleNeverAsked()) {
    const bool valid = EspCheckModule(info, true);
    if (espReportCheck(info, valid)) espInstallUpdate(info);
    return;
  }
  std::lock_guard<std::mutex> guard(state.lock);
  state.info = std::move(info);
  state.checking = true;
  state.pending = false;
  wifiSetModuleGate(espStartupGate);
  state.worker = std::thread([&state] {
    ThrLedgerRegisterThread(".\\firmware\\update_wifi_driver", __LINE__, "espStartupCheck", 0);
    EspFirmwareUpdateInfo checked;
    {
      std::lock_guard<std::mutex> guard(state.lock);
      checked = state.info;
    }
    const bool valid = EspCheckModule(checked, true);
    const bool flash = espReportCheck(checked, valid);
    std::lock_guard<std::mutex> guard(state.lock);
    state.info = std::move(checked);
    state.pending = flash;
    state.checking = false;
    state.changed.notify_all();
  });
}

void update_wifi_driver_poll()
{
  sEspStartupUpdate& state = espStartupUpdate();
  {
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.checking || state.installing || !(state.pending || state.worker.joinable())) return;
  }
  update_wifi_driver_finish();
}

bool update_wifi_driver_join()
{
  sEspStartupUpdate& state = espStartupUpdate();
  std::unique_lock<std::mutex> guard(state.lock);
  state.changed.wait(guard, [&state] { return !state.checking; });
  if (state.worker.joinable()) state.worker.join();
  if (!state.pending && !state.installing) wifiSetModuleGate(nullptr);
  return state.pending;
}

void update_wifi_driver_finish()
{
  sEspStartupUpdate& state = espStartupUpdate();
  // Taken before the update's own lock, as every Wi-Fi user takes it first: whoever installs
  // never waits for a thread that waits here, and the others wait until the install is over.
  std::lock_guard<std::recursive_mutex> wifi(g_wifiGlobalLock);
  EspFirmwareUpdateInfo info;
  {
    std::unique_lock<std::mutex> guard(state.lock);
    // The install's own power changes.
    if (state.installing) return;
    state.changed.wait(guard, [&state] { return !state.checking; });
    if (state.worker.joinable()) state.worker.join();
    if (!state.pending) {
      wifiSetModuleGate(nullptr);
      return;
    }
    state.installing = true;
    info = state.info;
  }
  espInstallUpdate(info);
  std::lock_guard<std::mutex> guard(state.lock);
  state.pending = false;
  state.installing = false;
  wifiSetModuleGate(nullptr);
}
