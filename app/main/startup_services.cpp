// What start-up wires and sets before the main cycle: the upward hooks of the lower subsystems
// and the steps that follow the stored settings (volumes, key clicks, codec, language, clock,
// preset library, USB host power, LED).
#include "app/main/startup.h"

#include "app/bridge/battery_gauge.h"
#include "app/bridge/cBoardCtl.h"
#include "app/btmenu/bt_menu.h"
#include "app/editors/stredit.h"
#include "app/hooks/sound_hooks.h"
#include "app/kbdhelp/KbdHelpContextStack.h"
#include "app/keyboard/cPlayerEvents.h"
#include "app/keyboard/kbd.h"
#include "app/keyboard/keyboard_hooks.h"
#include "app/keyboard/sys_tick.h"
#include "app/log/MyLoggerBase.h"
#include "app/log/sdlog.h"
#include "app/log/sdlog_level.h"
#include "app/main/build_clock.h"
#include "app/main/main_cycle.h"
#include "app/main/proxy_import.h"
#include "app/main/startup_background.h"
#include "app/manual/cHelpPlayer.h"
#include "app/menus/confirm.h"
#include "app/menus/menu_hooks.h"
#include "app/menus/reload_settings.h"
#include "app/menus/settings_menu.h"
#include "app/modes/mode_services.h"
#include "app/modes/nav_play.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/settings/settings_hooks.h"
#include "app/text/debug_output.h"
#include "app/win32any/media_roots.h"
#include "books/book/cBookBook.h"
#include "books/daisy/cBookDaisy.h"
#include "books/docdb/cBookDocDb.h"
#include "books/player/cBookMp3.h"
#include "connectivity/battery/battery_install.h"
#include "connectivity/bluetooth/bt_services.h"
#include "connectivity/firmware/esp_report.h"
#include "connectivity/firmware/update_wifi_driver.h"
#include "connectivity/nfctags/nfc_tags_services.h"
#include "connectivity/otk/otk_hooks.h"
#include "connectivity/otk/otk_services.h"
#include "connectivity/qvwifi/qvwifi.h"
#include "connectivity/qvwifi/qvwifi_hooks.h"
#include "connectivity/router/RouterMF920U.h"
#include "connectivity/wifi_bt_if/WiFiConnectorContextStack.h"
#include "connectivity/wifi_bt_if/wifi_worker.h"
#include "internet/menu/internet_mode.h"
#include "internet/webhelpers/internet_install.h"
#include "platform/bass/bass.h"
#include "radio/clock/clock_install.h"
#include "radio/fmplayer/cFmPlayer.h"
#include "radio/fmplayer/fm_install.h"
#include "radio/inetradio/cInetRadio.h"
#include "radio/mp3rec/ump_record.h"
#include "radio/recorder/recorder.h"
#include "radio/recorder/recorder_install.h"
#include "sound/bassio/bass_net_hooks.h"
#include "sound/docread/docread_hooks.h"
#include "sound/messages/aloud_quantities.h"
#include "sound/messages/device_report_hooks.h"
#include "sound/messages/playmsg.h"
#include "sound/signals/signals.h"
#include "sound/speech/cSoundChannelLockStatic.h"
#include "sound/speech/synth_glue.h"
#include "sound/voice/voice_install.h"
#include "sound/volume/sound_volume.h"
#include "sound/volume/volume_hooks.h"
#include "sound/waits/cWaitSound.h"
#include "storage/kvradb/cDbStorage.h"
#include "storage/kvradb/db_hooks.h"
#include "storage/media/cMedia.h"
#include "storage/upkeep/storage_upkeep.h"
#include "online/install/online_install.h"
#include "streaming/bassfc/streaming_install.h"

#include <algorithm>
#include <memory>
#include <string>

const char kPresetLibraryName[] = "Казахская онлайн библиотека";
const char kPresetLibraryAddress[] = "http://daisy.kazlib.kz:83/daisyonline/service";

namespace {

constexpr unsigned kCodePage = 1251;
constexpr char kRhvoiceFolder[] = "\\Internal Card\\Voices\\RHVoice-M1";
constexpr int kRecordLineIn = 1;
constexpr int kOtkRecordKbps = 320;
constexpr int kOtkRecordRate = 48000;

void installKeyboardHooks()
{
  KeyboardHooks keys = keyboard_hooks();
  keys.speedKey = SoundChannelSpeedKey;
  keys.pauseStream = [](DWORD stream) { BASS_ChannelPause(stream); };
  keys.resumeStream = [](DWORD stream) { BASS_ChannelPlay(stream, FALSE); };
  keys.sayPercent = [](int percent) { AloudPercent(unsigned(std::max(percent, 0)), 100); };
  keys.waitConfirm = [] { return WaitConfirm() == 1; };
  keys.buildSettings = [] { cSettingsRuntime::getInstance(true); };
  keys.flushLog = [] { MyLoggerBase::instance().flushBuffer(); };
  keys.readGauge = bridge_read_battery_gauge;
  keys.wifiEvent = onWifiEvent;
  keys.wifiModulePowered = [] { return wifiWorkerState() != eWifiPowerOff; };
  sound_fill_keyboard_hooks(keys);
  keyboard_hooks_install(std::move(keys));
}

void installReportSources()
{
  DeviceReportSources sources = device_report_sources().get();
  sources.boardVersionText = [](std::string& text) {
    char buffer[128] = {};
    if (!cBoardCtl::getInstance(true).userGetver(buffer, sizeof buffer)) return false;
    buffer[sizeof buffer - 1] = '\0';
    text = buffer;
    return true;
  };
  sources.cachedHardware = [](unsigned& board, unsigned& firmware) {
    uint16_t shBoard = 0;
    uint16_t shSTM = 0;
    const bool ok = cBoardCtl::getCachedHardware(&shBoard, &shSTM);
    board = shBoard;
    firmware = shSTM;
    return ok;
  };
  sources.espChipFirmwareVersion = EspReportChipVersion;
  sources.espManifestVersion = EspReportManifestVersion;
  sources.routerStatus = RouterReportStatus;
  device_report_sources().install(std::move(sources));
}

// The stream creation, the update check and the Bluetooth module's reflash reach the Wi-Fi
// connector through these; the download cache and the proxy fill theirs elsewhere.
void installNetHooks()
{
  BassNetHooks hooks = bass_net_hooks().get();
  hooks.wifiContextPush = [](const char* name) { WiFiConnectorContextStack::getInstance().push(name); };
  hooks.wifiContextPop = [] { WiFiConnectorContextStack::getInstance().pop(); };
  hooks.wifiConnect = [](int allowedBreaks, bool verbose, bool announceCancel) {
    return WiFiConnectorWithTimeout::Connect(static_cast<eAllowedBreaks>(allowedBreaks), verbose, announceCancel);
  };
  hooks.wifiPowerOff = [] {
    std::lock_guard<std::recursive_mutex> lock(g_wifiGlobalLock);
    wrk_changeState(eWifiPowerOff, eBreakNone, false, true);
  };
  bass_net_hooks().install(std::move(hooks));
}

void installModeServices()
{
  sModeServices services = mode_services().get();
  services.makeBook = [](ePlayMode mode) -> std::unique_ptr<cBookReader> {
    if (mode == eModeDaisyBooks) return std::make_unique<cBookDaisy>();
    if (mode == eModeTalkingBooks) return std::make_unique<cBookBook>();
    if (mode == eModeTextFiles) return std::make_unique<cBookDocDb>();
    if (mode == eModePlayer) return std::make_unique<cBookMp3>();
    return nullptr;
  };
  services.askConfirmWillBe = [](const char* msgid) { return AskConfirmWillBe(msgid) == 1; };
  services.settingsMenu = [] { enterSettingsMenu(); };
  services.storeLogLevel = [] { sdlog_write_level(); };
  services.internetMode = internet_mode_run;
  services.selectAudioOutput = [] {
    cBoardCtl::getInstance(true).audioSelectOutput(cPlayerEvents::getInstance().headphonesIn(), false);
  };
  mode_services().install(std::move(services));
}

// The factory test sits below the radio, the recorder and the play modes that its steps run.
void installFactoryTestHooks()
{
  OtkHooks hooks;
  hooks.scanFmBand = [] { return cFmPlayer::getInstance().ScanWholeBandAndSave(); };
  hooks.recordDefaultInput = [](const std::string& path, bool monoSource) {
    RecordStopContext context;
    context.holdFlag = kbd_held_key() == eScanFuncPlay;
    return UMP_RecordFromDefaultInput(path, monoSource, kOtkRecordKbps, kOtkRecordRate, &RecordContinueCheck,
                                      &context);
  };
  hooks.runInternetMode = [] { nav_inet(0); };
  otk_hooks().install(std::move(hooks));
}

void installMenuHooks()
{
  MenuHooks hooks = menu_hooks();
  hooks.boardSetLogLevel = [](int level) { cBoardCtl::getInstance(true).setLogLevel(level); };
  hooks.boardKind = [] { return int(cBoardCtl::cachedBoardKind()); };
  hooks.playLoudHelp = PlayLoudHelp;
  hooks.runKeyboardHelp = [] { KbdHelpContextStack::getInstance().runKeyboardHelp(false); };
  hooks.reportStorageUsage = report_storage_usage;
  hooks.integrityCheck = [](int) { integrity_check(); };
  hooks.wifiReloadOffAfter = [] { WiFiConnectorContextStack::getInstance().reloadOffAfter(); };
  hooks.wifiSetPreferredListFromDb = [] { wifiSetPrefferedListFromDb(false); };
  menu_hooks_install(std::move(hooks));
  // The network submenu's items, and the editor they type a network key with.
  qvwifiInstallMenu();
  qvwifi_hooks().install({[](wchar_t* buffer, size_t capacity) { stredit(buffer, capacity, eAlphabetLatin, false); }});
}

// The settings store keeps a stored network's BSSID only when the Wi-Fi layer can read it, and
// offers Bluetooth only on the board that has it.
void installSettingsHooks()
{
  SettingsHooks hooks = settings_hooks_install({});
  hooks.boardKind = [] { return int(cBoardCtl::cachedBoardKind()); };
  hooks.parseBssid = [](const std::string& mac, unsigned char bssid[6]) {
    WifiNetConfig config{};
    PrefferedNet net;
    net.mac_address = mac;
    const bool ok = wifiParseBssid(config, net);
    std::copy(std::begin(config.bssid), std::end(config.bssid), bssid);
    return ok;
  };
  settings_hooks_install(std::move(hooks));
}

}  // namespace

void install_startup_hooks()
{
  // Code below the sound subsystem speaks through these.
  sound_hooks_install({[](const char* msgid, bool breakable) { SayMessageOrSignal(msgid, breakable); },
                       [](int signal) { PlaySignal(signal, 0, nullptr); }});
  db_hooks_set_say_text([](const std::string& text) { SayTextCp1251(text.c_str()); });
  // The file layer tells a pulled card from a missing file by the roots of the media present.
  media_roots_set_builder([] { cMedia::_enumMedias(true, true, true, true, true); });
  installKeyboardHooks();
  installReportSources();
  installNetHooks();
  installModeServices();
  installMenuHooks();
  installSettingsHooks();
  recorderInstallServices();
  fmInstallServices();
  inetRadioInstallServices();
  nfcTagsInstallServices();
  bluetoothInstallServices();
  batteryInstallServices();
  otkInstallServices();
  installFactoryTestHooks();
  clockInstallServices();
  internetInstallServices();
  onlineInstallServices();
  streamingInstallServices();
  kbdhelp_install_context_hooks();
  btMenuAttach(settings_menu_item("MSGID_BT_PARAMS"));
  attach_service_menu_actions();
  BassNetHooks net = bass_net_hooks().get();
  net.proxy = web_proxy;
  bass_net_hooks().install(std::move(net));
  docread_hooks().install({[] { return cBoardCtl::GetCabNumericVer(); }});
  main_cycle_set_confirm([] { return AskConfirm() == 1; });
  main_cycle_set_power_off([] { cBoardCtl::getInstance(true).powerOff(); });
}

bool get_aloud_packets()
{
  return cSettingsRuntime::getInstance(true)->getInt("aloud_packets", 1) != 0;
}

void start_services()
{
  cSettingsRuntime* settings = cSettingsRuntime::getInstance(true);
  g_waitSoundGate = [](void*) { return get_aloud_packets(); };
  cBoardCtl& bridge = cBoardCtl::getInstance(true);
  // The board's power-off ends the process at once: no start-up worker may be left unjoined.
  cBoardCtl::setBeforePowerOff([] {
    startup_background_join();
    startup_decoders_preload_join();
    update_wifi_driver_join();
  });
  update_babile();
  // Asking the module its version takes its whole power-up sequence; that runs beside the rest
  // of the start when the module is known to run the package already.
  update_wifi_driver_begin();
  babile_engine_set_volumes(settings->getInt("rel_narr_vol", 0), settings->getInt("rel_synth_vol", 0));
  // The voice loads beside the steps below and the cycle's settle wait, not before the first prompt.
  babile_engine_preload();
  if (RHVoice_initialize_simple(kRhvoiceFolder) == 0)
    debug_output_printf(kCodePage, false, "RHVoice_initialize_simple failed\n");
  RestoreSoundVolume();
  // Key clicks, voicing scheme, narrator, control mode, equaliser and interface language follow
  // the stored settings.
  reloadSettingsGlobals(sdlog_get_level());
  bridge.UpdateVolumeRegisters();
  bridge.audioSetPassThrough(false);
  bridge.audioSelectRecord(kRecordLineIn);
  SYSTEMTIME buildTime{};
  if (program_build_time(buildTime))
    check_clock_against_build_time(buildTime, [] { return cBoardCtl::getInstance(true).userPushtime(); });
  else
    SayTextCp1251("\xc2\xf0\xe5\xec\xff \xf1\xe1\xee\xf0\xea\xe8 \xef\xf0\xee\xf8\xe8\xe2\xea\xe8 "
                  "\xed\xe5\xe8\xe7\xe2\xe5\xf1\xf2\xed\xee");
  if (cDbStorageRtm* storage = cDbStorageRtm::getInstance())
    storage->addPresetLibraryIfNotExists(kPresetLibraryName, kPresetLibraryAddress);
  bridge.usbHost(true);
  set_led(true);
}
