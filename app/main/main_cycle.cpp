#include "app/main/main_cycle.h"

#include "app/bridge/cBoardCtl.h"
#include "app/hooks/book_download.h"
#include "app/hooks/cHookSlot.h"
#include "app/keyboard/cPlayerEvents.h"
#include "app/keyboard/event_flags.h"
#include "app/kbdhelp/KbdHelpContextStack.h"
#include "app/keyboard/kbd.h"
#include "app/keyboard/sys_tick.h"
#include "app/log/MyLoggerBase.h"
#include "app/log/sdlog.h"
#include "app/hooks/close_request.h"
#include "app/main/cycle_values.h"
#include "app/main/idle_sleep.h"
#include "app/main/main_cycle_bt.h"
#include "app/main/proxy_import.h"
#include "app/main/startup_background.h"
#include "app/main/wake_log.h"
#include "app/manual/cHelpPlayer.h"
#include "app/modes/nav_play.h"
#include "app/modes/nav_switch.h"
#include "app/service/service_actions.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/win32any/file_io.h"
#include "connectivity/firmware/update_wifi_driver.h"
#include "connectivity/otk/otk_card.h"
#include "connectivity/otk/otk_test.h"
#include "connectivity/router/RouterMF920U.h"
#include "connectivity/wifi_bt_if/WiFiConnectorContextStack.h"
#include "connectivity/wifi_bt_if/wifi_worker.h"
#include "platform/clock/clock.h"
#include "radio/recorder/recorder.h"
#include "sound/messages/aloud.h"
#include "sound/messages/aloud_device.h"
#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/signals/signals.h"
#include "sound/speech/cSoundChannelLockStatic.h"
#include "sound/waits/SoundLoopThread.h"
#include "sound/volume/sound_volume.h"
#include "storage/logs/cRecursiveLogTreator.h"
#include "storage/media/record_folders.h"
#include "storage/upkeep/storage_upkeep.h"
#include "storage/win32any/cRecursiveCopy.h"

#include <algorithm>
#include <atomic>

namespace {

// The switch-off hold: 4000 ms in system ticks of 100 ms.
constexpr uint32_t kStopHoldTicks = 40;
constexpr uint32_t kStopPollMs = 100;
constexpr uint32_t kSpeechSettleMs = 1000;
// How long the stand-in confirmation waits for an answer before it counts as declined.
constexpr uint32_t kConfirmWaitMs = 30000;

// Logs of speech recognition that no longer exists; left behind by older firmware.
constexpr const char* kObsoleteLogs[] = {"/Internal Card/RUNTIME/LOGS/ssl_vocereconition.log",
                                         "/Internal Card/RUNTIME/LOGS/curl_vocereconition.log"};

cHookSlot<std::function<void()>> g_powerOff;
std::atomic<bool> g_faultRestart{false};
// Empty: the stand-in confirmation below.
cHookSlot<ConfirmQuestion> g_confirm;

bool askPlayToConfirm()
{
  // Not breakable: the answering key must stay in the mailbox for the wait below.
  SayMessage("MSGID_CONFIRM_PLEASE", false);
  const uint32_t start = GetTickCount();
  while (GetTickCount() - start < kConfirmWaitMs) {
    const int key = kbd_get_key(0, false);
    if (key == 0) continue;
    return key == eScanPlay || key == eScanFuncPlay;
  }
  return false;
}

// Getting the store without noFlush writes out what is pending.
void flushSettings()
{
  cSettingsRuntime::getInstance(false);
}

// Switching off: the bridge's power-off request does not return on the device.
void powerOffNow()
{
  if (const std::function<void()> powerOff = g_powerOff.get()) powerOff();
  eCloseAppCmd = eCloseAppCmdStsemSutdown;
}

// Lock pressed: set only once every key is up, so the key that is still held does not leak.
void toggleLock()
{
  kbd_take_pending_key();
  if (g_kbd_locked) {
    g_kbd_locked = false;
    AloudKeyboardUnlocked();
    return;
  }
  AloudKeyboardBlocked();
  // A key pressed once the lock key is up is answered as locked, not taken unheard.
  kbd_wait_release();
  g_kbd_locked = true;
}

// The download's progress sound keeps quiet while a key is handled; back in standby its next
// report comes a whole interval later.
void holdDownloadSound(bool keyPass)
{
  SoundLoopThread* sound = downloadingBooksProgressSound();
  if (sound == nullptr) return;
  const bool wasHeld = sound->held();
  sound->setHold(keyPass);
  if (!keyPass && wasHeld) sound->restartInterval();
}

void announceInAdvancedControl()
{
  if (!g_simplified_control) nav_mode_announce();
}

// Back in standby after a mode or the settings menu: a card that filled meanwhile (a
// recording, a download, a copied book) is announced now, once per level.
void reportFreeSpaceOnReturn()
{
  get_freespace_state(0, eFreeSpaceSayLow | eFreeSpaceSayLevel);
}

// NFC listening pauses while a mode or a menu owns the keys and sound.
void runMode(int start)
{
  stop_nfc_listening();
  nav_play(start);
  SaveSoundVolume();
  reportFreeSpaceOnReturn();
}

void dispatch(int key)
{
  switch (key) {
    case eScanPlay:
      downloadingBooksStop(true);
      // A Stop that broke an earlier Wi-Fi wait must not break the mode the user asks for now.
      wifiResetCancelling();
      runMode(0);
      break;
    case eScanStop:
      main_cycle_stop_key();
      break;
    case eScanForceStop:
      downloadingBooksStop(false);
      stop_nfc_listening();
      if (!cPlayerEvents::getInstance().processEvents()) eCloseAppCmd = eCloseAppCmdStsemSutdown;
      break;
    case eScanJoystickDown:
    case eScanJoystickUp:
      if (g_simplified_control)
        simplified_mode_key(key);
      else
        nav_switch_mode(key == eScanJoystickUp ? 1 : -1);
      break;
    case eScanJoystickRight:
      downloadingBooksStop(true);
      runMode(1);
      break;
    case eScanContextMenu:
      stop_nfc_listening();
      NavSettings();
      reportFreeSpaceOnReturn();
      announceInAdvancedControl();
      break;
    case eScanContextHelp:
      stop_nfc_listening();
      // The factory-test card turns the help key into the start of the test.
      if (OtkGetCardMode() == eOtkCardTest)
        OtkTestAndFactoryReset();
      else
        PlayLoudHelp(nullptr);
      break;
    case eScanKbdHelp:
      KbdHelpContextStack::getInstance().runKeyboardHelp(false);
      break;
    case eScanFuncJoystickLeft:
      break;
    case eScanFuncJoystickUp:
      main_bt_reconnect_key();
      break;
    case eScanFuncPlay:
      stop_nfc_listening();
      StartRecording(0);
      break;
    default:
      PlaySignal(eSignalError, 0, nullptr);
      break;
  }
}

// Record folders of older versions, merged into the current ones in this order.
void joinOldRecordFolders()
{
  const struct {
    const char* oldName;
    int recFolderType;
  } folders[] = {{"$VRNOTES", eRecFolderMemo},
                 {"$VRREC", eRecFolderVoice},
                 {"$LINEREC", eRecFolderLineIn},
                 {"$FMREC", eRecFolderFm}};
  const std::string records = std::string(kRecordsRoot) + "/";
  for (const auto& folder : folders)
    cRecursiveCopy().JoinRecords(records + folder.oldName, records + kRecordFolderNames[folder.recFolderType]);
}

void deleteObsoleteLogs()
{
  for (const char* path : kObsoleteLogs) delete_file_a(path, eIoReportQuietMissing, true);
}

void treatOldLogs()
{
  cRecursiveLogTreator([] { return MyLoggerBase::instance().currentFileName(); }).logRotate();
}

// The card asks for the Bluetooth module to be reflashed from outside, which needs the Wi-Fi
// module's power until the operator is done.
void offerModuleReflash()
{
  if (OtkGetCardMode() != eOtkCardReflash) return;
  SayMessage("MSGID_REFLASH_ESP32", true);
  wifiModulePowerOn();
  SayMessage("MSGID_START", true);
  beepUntilStop();
  wifiModulePowerOff();
}

}  // namespace

ConfirmQuestion main_cycle_set_confirm(ConfirmQuestion confirm)
{
  return g_confirm.install(std::move(confirm));
}

void main_cycle_set_fault_restart(bool restarted)
{
  g_faultRestart = restarted;
}

void main_cycle_set_power_off(std::function<void()> powerOff)
{
  g_powerOff.install(std::move(powerOff));
}

void main_cycle_stop_key()
{
  // The hold counts from the press, as the user holds it: the announcement below, and whatever
  // the cycle was still saying when the key came, take part of it. It is counted in system
  // ticks, as the keyboard layer counts its own holds, so that a hold is exactly as many ticks
  // as the tick thread (or a test stepping it) has given.
  const uint32_t start = kbd_held_since();
  flushSettings();
  nav_mode_announce();
  downloadingBooksSayProgress();
  for (;;) {
    if (kbd_held_word() != KBD_BIT_STOP) return;
    if (sys_tick_count() - start >= kStopHoldTicks) break;
    Sleep(kStopPollMs);
  }
  SayMessage("MSGID_SYSTEM_SHTDN", true);
  const ConfirmQuestion confirm = g_confirm.get();
  if (!(confirm ? confirm() : askPlayToConfirm())) return;
  SaveSoundVolume();
  flushSettings();
  // Function still held while confirming asks for a restart instead.
  if (kbd_held_word() & KBD_BIT_FUNCTION) {
    eCloseAppCmd = eCloseAppCmdRestart;
    return;
  }
  WiFiConnectorContextStack::getInstance().power_off("system power off");
  powerOffNow();
}

void main_cycle_prologue()
{
  GLog_printf("main_cycle", __LINE__, nullptr);
  cBoardCtl::getCachedHardware(nullptr, nullptr);
  if (!board_has_nfc()) g_last_bt_device_connected = false;
  joinOldRecordFolders();
  deleteObsoleteLogs();
  treatOldLogs();
  // Low space on the internal card is warned of and the cleaning of the cache offered.
  check_freespace(0, 4);
  offerModuleReflash();
  main_cycle_read_values();
  if (OtkGetCardMode() == eOtkCardTest) {
    // The test reads the battery.
    startup_background_join();
    OtkTestAndFactoryReset();
  }
  // The 4G router's web client and the preferred networks are ready before anything connects.
  RouterMF920U::getInstance();
  wifiSetPrefferedListFromDb(false);
  if (kbd_held_key() == eScanJoystickUp) import_proxy_ini();
  cSettingsRuntime* settings = cSettingsRuntime::getInstance(true);
  settings->readControlMode();
  cSoundChannelLockStatic::instance();
  EnableInterceptScancodes(1);
  // The settle wait idles the main thread: the decoders load meanwhile, not on a first key.
  startup_decoders_preload();
  Sleep(kSpeechSettleMs);
  startup_background_join();
  phrase_set_narrator_select(std::clamp(settings->getInt("narrator_select", 1), 0, 1));
  // The launcher started the program again after it died of a fault: the user is told why
  // the device went quiet before the ready prompt says that it is back.
  if (g_faultRestart.exchange(false)) SayMessage("MSGID_RESTARTED_AFTER_FAULT", false);
  SayMessage("MSGID_SIVRA_READY", false);
  announceInAdvancedControl();
  main_bt_start_worker();
  on_disconnect_bt_device();
  idle_stamp_set();
}

void main_cycle_pass()
{
  if (board_has_nfc()) cBoardCtl::getInstance(true).nfc_start_listen();
  int key = main_bt_remote_key();
  if (key == 0) key = kbd_get_key(0, false);
  if (key == eScanForceStop) g_kbd_locked = false;
  if (key == eScanLock) {
    toggleLock();
    key = 0;
  } else if (key != 0 && key != eScanForceStop && g_kbd_locked) {
    kbd_take_pending_key();
    AloudKeyboardBlocked();
    key = 0;
  } else if (key == eScanSleep) {
    AloudTimeAndStatus();
    idle_stamp_set();
    return;
  }
  holdDownloadSound(key != 0);
  if (key == 0) {
    // A module update that the start-up check found after the ready prompt is installed in
    // standby, even when nothing asks for the Wi-Fi.
    update_wifi_driver_poll();
    main_cycle_idle();
    return;
  }
  cPlayerEvents::getInstance();
  dispatch(key);
  idle_stamp_set();
  SoundChannelSpeedReset();
}

void main_cycle()
{
  main_cycle_prologue();
  while (eCloseAppCmd == eCloseAppCmdNone) main_cycle_pass();
  sdlog_message("%s: exit request %d", __func__, eCloseAppCmd.load());
  // Its sound loop and transfers are threads that must not outlive the program.
  downloadingBooksStop(true);
  main_bt_stop_worker();
}
