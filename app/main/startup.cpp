#include "app/main/startup.h"

#include "app/bridge/cBoardCtl.h"
#include "app/keyboard/sys_tick.h"
#include "app/log/CExceptionReport.h"
#include "app/log/MyLoggerBase.h"
#include "app/log/sdlog.h"
#include "app/log/sdlog_level.h"
#include "app/log/sdlog_sinks.h"
#include "app/longop/longop.h"
#include "app/hooks/close_request.h"
#include "app/main/main_cycle.h"
#include "app/main/startup_background.h"
#include "app/main/wake_log.h"
#include "app/menus/runtime_folders.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/win32any/win_files.h"
#include "connectivity/battery/cBatteryLearnedData.h"
#include "connectivity/firmware/update_wifi_driver.h"
#include "connectivity/otk/otk_battery_log.h"
#include "connectivity/wifi_bt_if/WiFiConnectorContextStack.h"
#include "platform/clock/clock.h"
#include "platform/com/com.h"
#include "platform/curlext/curlext.h"
#include "platform/system/system.h"
#include "platform/thrledger/thrledger.h"
#include "platform/wince/wince.h"
#include "radio/clock/clock_install.h"
#include "sound/messages/CharNameMap.h"
#include "sound/messages/playmsg.h"
#include "sound/speech/cSoundChannelLockStatic.h"
#include "sound/volume/sound_volume.h"
#include "txtextract/txtextract.h"

#include <curl/curl.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

constexpr char kRuntimeFolder[] = "/Internal Card/RUNTIME";

bool runtimeFolderExists()
{
  const DWORD attributes = win_get_file_attributes_a(kRuntimeFolder);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A new battery's report, due once the start-up worker has started the gauge afresh.
std::atomic<bool> g_newBatteryRoad{false};
std::atomic<bool> g_newBatteryReportDue{false};

// The gauge's settle times (a second for a new battery) pass beside the rest of the start; a
// new battery's report waits for its place in what the start says.
void startBatteryStep()
{
  g_newBatteryRoad = battery_on_startup_speaks();
  startup_background_run([] { g_newBatteryReportDue = battery_on_startup(); });
}

// The device's handler of an exception in the cycle: traced, logged, and turned into a restart.
void onCycleException(const char* what)
{
  GLog_printf("RunMainCycleWithSeh", 1269, "Exception");
  set_led(true);
  sdlog_error("%s: Exception %s", "RunMainCycleWithSeh", what);
  CExceptionReport::leaveFaultNote((std::string("exception ") + what).c_str());
  eCloseAppCmd = eCloseAppCmdRestart;
}

// A run that ended by a fault (a fatal signal, or an exception in the cycle) left a note: this
// start is the restart after it, which the ready prompt is preceded by.
void takeFaultNote()
{
  std::string fault;
  if (!CExceptionReport::takeFaultNote(fault)) return;
  sdlog_always("%s: restarted after a fault of the last run: %s", "vocamor_main", fault.c_str());
  main_cycle_set_fault_restart(true);
}

}  // namespace

void RunMainCycleWithSeh()
{
  // The gauge forgets what it learned when the battery was out: give it back before anything
  // reads the charge.
  OtkInitBatteryTestLog();
  // The battery step began with the start; a restore runs on beside the prologue, which
  // awaits it before the ready prompt, while a new battery is reported here, before anything
  // the cycle says.
  cStartupBackgroundScope background;
  if (g_newBatteryRoad) {
    startup_background_join();
    if (g_newBatteryReportDue) battery_report_replaced();
  }
  std::srand(GetTickCount());
  try {
    main_cycle();
  } catch (const std::exception& error) {
    onCycleException(error.what());
  } catch (...) {
    onCycleException("of unknown type");
  }
  EnableInterceptScancodes(0);
}

void shutdown_and_end()
{
  // The start-up module check must not outlive the program; an update it found needed waits
  // for the next start, which finds it again.
  if (update_wifi_driver_join()) sdlog_message("%s: Wi-Fi module update left for the next start", __func__);
  WiFiConnectorContextStack& wifiUsers = WiFiConnectorContextStack::getInstance();
  wifiUsers.power_off("main cycle exit");
  // Its idle thread must not outlive the program into static destruction.
  wifiUsers.shutdown();
  cBoardCtl& bridge = cBoardCtl::getInstance(true);
  bridge.usbHost(false);
  cSettingsRuntime::getInstance(true)->setInt("sound_volume", g_master_volume, true);
  const int request = eCloseAppCmd;
  SayMessageOrSignal("MSGID_PROG_SHTDN", false);
  // A restart comes back up: the device is not switching off, and is not said to be.
  if (request != eCloseAppCmdStartup && request != eCloseAppCmdRestart) SayMessageOrSignal("MSGID_SYSTEM_SHTDN", false);
  sdlog_always("%s: exit request %d", __func__, request);
  // Only switching off asks the board to cut the power; a restart must come back up.
  if (request == eCloseAppCmdStsemSutdown) {
    bridge.powerOff();
    deinit_resources(true);
  }
  if (request == eCloseAppCmdStartup || request == eCloseAppCmdRestart) {
    KernelIoControl(IOCTL_HAL_REBOOT, nullptr, 0, nullptr, 0, nullptr);
    deinit_resources(false);
    SHELLEXECUTEINFO info{60, SEE_MASK_NOCLOSEPROCESS, nullptr,
                          request == eCloseAppCmdStartup ? L"startup.exe" : L"\\Internal Card\\bin\\vocamor.exe",
                          nullptr, 0, nullptr};
    ShellExecuteEx(&info);
    system_end_process(0);
  }
  deinit_resources(false);
  system_end_process(0);
}

int vocamor_main()
{
  InitCharNames();
  GLog_start();
  ThrLedgerRegisterThread(".\\main", 1293, "main", 0);
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (factory_reset_requested()) factory_reset_road();
  createRuntimeFolders();
  MyLoggerBase::instance().startFile();
  if (!runtimeFolderExists()) {
    MyLoggerBase::instance().close();
    sdlog_always("\xd1\xee\xe7\xe4\xe0\xed\xe0 \xef\xe0\xef\xea\xe0 '%s'.", kRuntimeFolder);
  }
  TxtExtractRegisterExeExports(LongOperationStart, LongOperationCb, LongOperationStop, CheckKeyboardBreak);
  sdlog_always("%s: long-operation exports registered with txtextract", __func__);
  curl_global_init(CURL_GLOBAL_ALL);
  MyLoggerBase::instance().setThreadLabel(GetCurrentThreadId(), "<main>  ");
  CExceptionReport::install();
  sdlog_read_level();
  curl_sdlog_set_callback(sdlog_curl_callback);
  sdlog_always("%s: start", __func__);
  takeFaultNote();
  if (!init_resources()) {
    deinit_resources(eCloseAppCmd == eCloseAppCmdStsemSutdown);
    return 0;
  }
  startBatteryStep();
  start_services();
  clockRingMissedAlarm();
  RunMainCycleWithSeh();
  shutdown_and_end();
}
