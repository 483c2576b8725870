// The resource sets of start-up and their release: the threads and devices that start-up
// brings up before anything speaks, and the order in which shutdown takes them down again.
#include "app/main/startup.h"

#include "app/bridge/cBoardCtl.h"
#include "app/hooks/cHookSlot.h"
#include "app/keyboard/cBoardBridge.h"
#include "app/keyboard/cPlayerEvents.h"
#include "app/keyboard/event_flags.h"
#include "app/keyboard/kbd.h"
#include "app/keyboard/sys_tick.h"
#include "app/log/sdlog.h"
#include "app/main/startup_background.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/win32any/plain_files.h"
#include "app/win32ce/kbd_wince.h"
#include "platform/audio/audio.h"
#include "platform/bass/bass.h"
#include "platform/clock/clock.h"
#include "platform/com/com.h"
#include "platform/system/system.h"
#include "sound/bassio/bass_wrapper.h"
#include "sound/signals/signals.h"
#include "sound/speech/cSoundChannelLockStatic.h"
#include "sound/speech/synth_glue.h"
#include "sound/volume/cSoundBridge.h"
#include "storage/kvradb/cCompexDbWrapper.h"

#include <functional>
#include <utility>

namespace {

// How long a switched-off device may keep running before the program ends on its own: the
// board cuts the power within a second, so only a dead bridge or board ever reaches it.
constexpr uint32_t kPowerOffWaitMs = 30000;

cHookSlot<std::function<void()>> g_hostRelease;

// Runs the release once: taking it out leaves nothing for a second shutdown path.
void releaseHost()
{
  if (const std::function<void()> release = g_hostRelease.install(nullptr)) release();
}

}  // namespace

void startup_set_host_release(std::function<void()> release)
{
  g_hostRelease.install(std::move(release));
}

bool init_factory_reset_resources()
{
  install_startup_hooks();
  kbd_init();
  // The wave device stands where the device initialises PortAudio: without it nothing sounds.
  if (waveOutGetNumDevs() == 0) {
    sdlog_error("%s: Pa_Initialize error", __func__);
    return false;
  }
  if (!WRP_BASS_Init()) sdlog_error("%s: WRP_BASS_Init failed", __func__);
  // The bridge worker brings boardctl up with the program's user callback.
  cBoardCtl& bridge = cBoardCtl::getInstance(true);
  board_bridge_install(&bridge);
  sound_bridge_install(&bridge);
  wince_kbd_init();
  ClickThreadStart();
  start_tick_thread();
  set_led(true);
  return true;
}

bool init_resources()
{
  if (!init_factory_reset_resources()) return false;
  cBoardCtl::getCachedHardware(nullptr, nullptr);
  // The Bluetooth key exists only on the board that has Bluetooth.
  g_bt_off_key_enabled = cBoardCtl::cachedBoardKind() == eBoardKindBt;
  cSettingsRuntime::getInstance(true);
  // Keys store settings and positions as they go: none of them waits for the card.
  cCompexDbWrapper::getInstance()->startCommitSync();
  cPlayerEvents::getInstance();
  set_led(true);
  check_jack_state();
  report_sys_ver();
  sdlog_always("%s: free disk space %u MB", __func__, unsigned(internal_card_free_bytes() >> 20));
  return true;
}

void deinit_resources(bool powerOff)
{
  babile_engine_preload_join();
  startup_decoders_preload_join();
  if (powerOff) {
    cBoardCtl::getInstance(true).powerOff();
    // The board cuts the power here; waiting for ever would leave a silent device running.
    for (uint32_t waited = 0; waited < kPowerOffWaitMs; waited += 1000) Sleep(1000);
    sdlog_error("%s: the board did not switch off within %u ms", __func__, kPowerOffWaitMs);
    system_power_off();
  }
  // Speech still under way (the closing message) ends before what it plays through goes.
  cSoundChannelLockStatic::instance().shutdown();
  // No key may reach the bridge once it has stopped.
  wince_kbd_stop();
  cBoardCtl::getInstance(false);
  board_bridge_install(nullptr);
  sound_bridge_install(nullptr);
  stop_tick_thread();
  ClickThreadStop();
  WRP_BASS_FreePlugins();
  BASS_Free();
  // Server libraries loaded through COM go before the process ends.
  CoUninitialize();
  // The last commits go to the card, and the worker must not run into the process's end.
  cCompexDbWrapper::endCommitSyncOfInstance();
  releaseHost();
}
