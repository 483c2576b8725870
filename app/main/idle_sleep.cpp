/*
 * Does the main cycle's work while no key waits, and takes the device through sleep and wake. An
 * idle pass polls the Wi-Fi and the book download, handles NFC tags, and then weighs the idle time
 * against the sleep limit. The idle stamp ties this together: activity and wakes renew it, and
 * both the download's start and the sleep are measured from it. Around the bridge's sleep call,
 * the Bluetooth worker, settings and log are put away first and brought back afterwards.
 */
#include "app/main/idle_sleep.h"

#include "app/bridge/cBoardCtl.h"
#include "app/hooks/book_download.h"
#include "app/keyboard/cPlayerEvents.h"
#include "app/keyboard/event_flags.h"
#include "app/keyboard/kbd.h"
#include "app/keyboard/keyboard_hooks.h"
#include "app/keyboard/sys_tick.h"
#include "app/log/MyLoggerBase.h"
#include "app/log/sdlog.h"
#include "app/hooks/close_request.h"
#include "app/main/main_cycle_bt.h"
#include "app/main/wake_log.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/text/cp1251_convert.h"
#include "connectivity/nfctags/nfc_bt_pairing.h"
#include "connectivity/nfctags/nfc_tags.h"
#include "connectivity/wifi_bt_if/WiFiConnectorContextStack.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/speech/cSoundChannelLockStatic.h"
#include "sound/speech/sound_types.h"
#include "sound/volume/sound_volume.h"
#include "storage/kvradb/cDbStorage.h"
#include "storage/upkeep/CDbAutoCleaner.h"

#include <algorithm>
#include <atomic>
#include <string>

namespace {

constexpr uint32_t kTickMask = 0x7FFFFFFF;
constexpr uint32_t kTicksPerSecond = 10;
// External power: the board stays awake.
constexpr DWORD kStatusExternalPower = 0x08;
constexpr int kCleanupEvery = 50;
// Idle ticks after which the background download is asked to start.
constexpr uint32_t kDownloadAfterTicks = 150;

std::atomic<uint32_t> g_idleStamp{0};
std::atomic<unsigned> g_sleepCount{0};

// A tag's text is spoken once and counts as activity.
void speakNfcText()
{
  std::wstring text;
  // Without a text the stamp is not renewed, so empty reads do not keep the device awake.
  if (!cBoardCtl::getInstance(true).nfc_get_tts_string(&text, true) || text.empty()) return;
  cComplexPhrase phrase(0);
  phrase.appendString(wstring_to_utf8(text));
  phrase.flush(eSoundProfileNarrator);
  idle_stamp_set();
}

void prepareForSleep()
{
  WiFiConnectorContextStack::getInstance().power_off("sleep");
  // Stays set through the sleep until main_cycle_sleep_and_wake() clears it.
  g_going_sleep = true;
  main_bt_before_sleep();
  stop_nfc_listening();
  SaveSoundVolume();
  cSettingsRuntime::getInstance(false);
}

// The log file is closed while the board sleeps: the internal card goes away with it.
void sleepThroughTheBridge()
{
  // Scancodes stay off until the wake tail in main_cycle_sleep_and_wake() turns them on again.
  EnableInterceptScancodes(0);
  main_bt_stop_worker();
  // Every 50th sleep compacts books2.db; with the factory-test card in, every sleep does.
  const bool due = count_sleep_for_cleanup();
  if (due || keyboard_hook_or(keyboard_hooks().otkCardMode, 0) == 1) CDbAutoCleaner().vacuum(true);
  // The sleep count was stored without a flush after prepareForSleep() had written the settings,
  // so it needs this second write.
  cSettingsRuntime::getInstance(false);

  GLog_printf("main_cycle", __LINE__, "sleep...");
  set_led(false);
  g_sleepCount = (g_sleepCount + 1) & 0xFF;
  sdlog_message("%s:enter SLEEP state", "main_cycle");
  MyLoggerBase::instance().close();
  GLog_printf("main_cycle", __LINE__, "call api.powerSleep()");

  cBoardCtl& bridge = cBoardCtl::getInstance(true);
  bridge.powerSleep();

  MyLoggerBase::instance().open(true);
  cSettingsRuntime::getInstance(true);
  set_led(true);
  bridge.usbHost(true);
  GLog_printf("main_cycle", __LINE__, "woken!");
  sdlog_message("===============");
  sdlog_message("==== woken ====");
  sdlog_message("===============");
  cDbStorageRtm::getInstance();
  // Restarted last, when the log, the settings and the database are available again.
  main_bt_start_worker();
}

}  // namespace

bool board_has_nfc()
{
  return cBoardCtl::cachedBoardKind() == eBoardKindBt;
}

void idle_stamp_set()
{
  g_idleStamp = sys_tick_count() & kTickMask;
}

void stop_nfc_listening()
{
  if (board_has_nfc()) cBoardCtl::getInstance(true).nfc_stop_listen();
}

uint32_t idle_ticks()
{
  // Masking the difference keeps it right when the tick wraps: a stamp of 0x7FFFFFFE and a tick of
  // 3 give 5.
  return (sys_tick_count() - g_idleStamp) & kTickMask;
}

unsigned sleep_count()
{
  return g_sleepCount;
}

bool count_sleep_for_cleanup()
{
  cSettingsRuntime* settings = cSettingsRuntime::getInstance(true);
  // Clamping comes before the increment: a stored 48 gives 49 and is not due, 49 gives 50 and is
  // due, and a negative value counts as 0.
  const int count = std::clamp(settings->getInt("vacuum_tick", 0), 0, kCleanupEvery) + 1;
  const bool due = count >= kCleanupEvery;
  settings->setInt("vacuum_tick", due ? 0 : count, false);
  return due;
}

void main_cycle_idle()
{
  WiFiConnectorContextStack::getInstance()._poll_disconnect();
  downloadingBooksPoll();
  main_bt_link_report();
  if (board_has_nfc()) {
    // A network tag is stored before a text is spoken; a Bluetooth label pairs last.
    nfcSaveWifiNetwork();
    speakNfcText();
    // Only a successful pairing counts as activity.
    if (nfcPairTagDevice()) idle_stamp_set();
  }
  if (idle_ticks() >= kDownloadAfterTicks) downloadingBooksStart();
  // The device stays awake while books download.
  if (downloadingBooksActive() || kbd_pending_key() != 0) return;
  // The setting is in seconds and the stamp in ticks, so 60 s means 600 ticks.
  if (idle_ticks() < uint32_t(g_auto_sleep_time) * kTicksPerSecond) return;
  downloadingBooksStop(false);
  // A key may arrive while the download is being stopped. The sleep is then given up and the next
  // pass handles the key.
  if (kbd_pending_key() != 0) return;
  main_cycle_sleep_and_wake();
}

void main_cycle_sleep_and_wake()
{
  prepareForSleep();
  // Starting from 0 means no external power is assumed unless the bridge reports it.
  DWORD status = 0;
  cBoardCtl::getInstance(true).powerGetstatus(&status);
  // External power skips only the sleep itself. The preparation has already run, and the wake
  // steps below follow in both cases.
  if (status & kStatusExternalPower)
    sdlog_message("%s: external power, staying awake", "main_cycle");
  else
    sleepThroughTheBridge();

  set_led(true);
  main_bt_after_wake();
  g_going_sleep = false;
  // Without a new stamp the idle time would still be over the limit, and the next idle pass would
  // go straight back to sleep.
  idle_stamp_set();
  GLog_printf("main_cycle", __LINE__, "EnableInterceptScancodes(true)");
  EnableInterceptScancodes(1);
  GLog_printf("main_cycle", __LINE__, "player woke complete");

  if (!cPlayerEvents::getInstance().processEvents()) {
    sdlog_message("%s: eCloseAppCmdStsemSutdown", "main_cycle");
    EnableInterceptScancodes(0);
    // The loop in main_cycle() ends as soon as this is no longer eCloseAppCmdNone.
    eCloseAppCmd = eCloseAppCmdStsemSutdown;
  }
}
