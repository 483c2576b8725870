#include "app/main/startup.h"

#include "app/hooks/sound_hooks.h"
#include "app/keyboard/kbd.h"
#include "app/keyboard/keyboard_hooks.h"
#include "app/keyboard/sys_tick.h"
#include "app/log/CExceptionReport.h"
#include "app/log/MyLoggerBase.h"
#include "app/log/sdlog.h"
#include "app/log/sdlog_level.h"
#include "app/main/build_clock.h"
#include "app/main/close_request.h"
#include "app/main/main_cycle.h"
#include "app/menus/confirm.h"
#include "app/menus/reload_settings.h"
#include "app/menus/runtime_folders.h"
#include "app/menus/settings_menu.h"
#include "app/modes/mode_services.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/win32ce/kbd_wince.h"
#include "app/win32any/file_io.h"
#include "platform/bass/bass.h"
#include "platform/system/system.h"
#include "platform/thrledger/thrledger.h"
#include "platform/wince/wince.h"
#include "sound/messages/playmsg.h"
#include "sound/signals/signals.h"
#include "sound/speech/cSoundChannelLockStatic.h"
#include "sound/speech/synth_glue.h"
#include "sound/volume/volume_hooks.h"

#include <exception>
#include <filesystem>
#include <fstream>

namespace {

constexpr const char kFactoryResetMarker[] = "/Internal Card/RUNTIME/defreset.bin";
constexpr const char kRuntimeFolder[] = "/Internal Card/RUNTIME";
constexpr int kErrorSignal = 4;

void speakShutdown()
{
  SayMessageOrSignal("MSGID_PROG_SHTDN", false);
  SayMessageOrSignal("MSGID_SYSTEM_SHTDN", false);
}

void deinit_resources()
{
  ClickThreadStop();
  stop_tick_thread();
  BASS_Free();
}

// The board cuts the power at once, so the log is written out and closed first.
void powerOffClosingLog(const StartupBoard& board)
{
  MyLoggerBase::instance().close();
  if (board.powerOff) board.powerOff();
}

// Restarts end the process (exit codes 1 and 2); only the switch-off asks the board.
[[noreturn]] void endAsRequested(const StartupBoard& board)
{
  const int request = eCloseAppCmd;
  sdlog_always("%s: exit request %d", __func__, request);
  if (request == eCloseAppCmdStsemSutdown) powerOffClosingLog(board);
  if (request == eCloseAppCmdStartup || request == eCloseAppCmdRestart) {
    KernelIoControl(IOCTL_HAL_REBOOT, nullptr, 0, nullptr, 0, nullptr);
    deinit_resources();
    if (board.deinit) board.deinit();
    SHELLEXECUTEINFO info{60, SEE_MASK_NOCLOSEPROCESS, nullptr,
                          request == eCloseAppCmdStartup ? L"startup.exe" : L"\\Internal Card\\bin\\vocamor.exe",
                          nullptr, 0, nullptr};
    ShellExecuteEx(&info);
    system_end_process(0);
  }
  deinit_resources();
  if (board.deinit) board.deinit();
  system_end_process(0);
}

}  // namespace

bool factory_reset_requested()
{
  std::string host;
  if (!io_host_path(kFactoryResetMarker, host)) return false;
  std::ifstream marker(host, std::ios::binary);
  return marker.good();
}

// The factory-reset road: the runtime folder goes, then the device reboots.
[[noreturn]] static void factory_reset_reboot()
{
  std::string host;
  std::error_code error;
  if (!io_host_path(kRuntimeFolder, host) || std::filesystem::remove_all(host, error) == static_cast<uintmax_t>(-1)) {
    sdlog_error("%s: the runtime folder could not be wiped", __func__);
    PlaySignal(kErrorSignal, 0, nullptr);
    system_end_process(1);
  }
  KernelIoControl(IOCTL_HAL_REBOOT, nullptr, 0, nullptr, 0, nullptr);
  system_end_process(0);
}

// The modes and the main cycle ask and open menus through the menu engine.
void install_menus()
{
  sModeServices services = mode_services().get();
  services.askConfirmWillBe = [](const char* msgid) { return AskConfirmWillBe(msgid) == 1; };
  services.settingsMenu = [] { enterSettingsMenu(); };
  mode_services().install(std::move(services));
  main_cycle_set_confirm([] { return AskConfirm() == 1; });
}

bool init_resources(const StartupBoard& board)
{
  kbd_init();
  // Code below the sound subsystem speaks through these hooks.
  sound_hooks_install({[](const char* msgid, bool breakable) { SayMessageOrSignal(msgid, breakable); },
                       [](int signal) { PlaySignal(signal, 0, nullptr); }});
  KeyboardHooks keys;
  keys.speedKey = SoundChannelSpeedKey;
  keys.flushLog = [] { MyLoggerBase::instance().flushBuffer(); };
  sound_fill_keyboard_hooks(keys);
  keyboard_hooks_install(std::move(keys));
  if (!BASS_Init(-1, 44100, 0, nullptr, nullptr)) sdlog_error("%s: BASS_Init failed", __func__);
  if (!board.init || !board.init()) {
    sdlog_error("%s: the board did not start", __func__);
    return false;
  }
  install_menus();
  wince_kbd_init();
  ClickThreadStart();
  start_tick_thread();
  return true;
}

void RunMainCycleWithSeh()
{
  try {
    main_cycle();
  } catch (const std::exception& error) {
    sdlog_error("%s: exception in the main cycle: %s", __func__, error.what());
    eCloseAppCmd = eCloseAppCmdRestart;
  } catch (...) {
    sdlog_error("%s: unknown exception in the main cycle", __func__);
    eCloseAppCmd = eCloseAppCmdRestart;
  }
}

int vocamor_main(const StartupBoard& board)
{
  ThrLedgerRegisterThread(".\\main", 1293, "main", 0);
  if (factory_reset_requested()) {
    sdlog_always("Factory reset: pending marker detected before full init");
    factory_reset_reboot();
  }
  create_dir_tree_a(kRuntimeFolder, false, 0, false);
  MyLoggerBase::instance().startFile();
  MyLoggerBase::instance().setThreadLabel(GetCurrentThreadId(), "<main>  ");
  sdlog_read_level();
  CExceptionReport::install();
  sdlog_always("%s: start", __func__);
  if (!init_resources(board)) {
    deinit_resources();
    return 0;
  }
  cSettingsRuntime* settings = cSettingsRuntime::getInstance(true);
  createRuntimeFolders();
  // Key clicks, voicing scheme, narrator and equaliser follow the stored settings from here on.
  reloadSettingsGlobals(sdlog_get_level());
  babile_engine_set_volumes(settings->getInt("rel_narr_vol", 0), settings->getInt("rel_synth_vol", 0));
  SYSTEMTIME buildTime{};
  if (program_build_time(buildTime))
    check_clock_against_build_time(buildTime, board.pushTime);
  else
    say_text_1251("\xc2\xf0\xe5\xec\xff \xf1\xe1\xee\xf0\xea\xe8 \xef\xf0\xee\xf8\xe8\xe2\xea\xe8 "
                  "\xed\xe5\xe8\xe7\xe2\xe5\xf1\xf2\xed\xee");
  main_cycle_set_power_off([&board] { powerOffClosingLog(board); });
  RunMainCycleWithSeh();
  speakShutdown();
  endAsRequested(board);
}
