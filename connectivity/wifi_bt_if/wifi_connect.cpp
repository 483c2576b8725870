/*
 * Runs one connect attempt to its logged or spoken result, blocking the calling thread.
 * _wifiConnectInternal clears the old break latches, settles the enable setting, then holds
 * g_wifiGlobalLock while wrk_changeState starts the connect and wait_connection watches it. The
 * wait follows the last code stored by the event handler and also polls for a connection. Stop can
 * arrive as a pending key or through the latch that the subscription sets from another thread.
 */
#include "connectivity/wifi_bt_if/wifi_connect.h"

#include "connectivity/wifi_bt_if/wifi_lock.h"
#include "connectivity/wifi_bt_if/wifi_store.h"

#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "app/menus/confirm.h"
#include "app/settings/cSettingsRuntime.h"
#include "boardctl/clb/user_clb.h"
#include "keyhub/btnhub.h"
#include "platform/clock/clock.h"
#include "platform/wince/threads.h"
#include "sound/messages/aloud.h"
#include "sound/messages/playmsg.h"
#include "sound/waits/cWaitSound.h"

#include <optional>

namespace {

constexpr int kStopScanCode = 0x1000;
constexpr uint32_t kSliceMs = 100;
constexpr uint32_t kPromptEveryMs = 5000;
constexpr uint32_t kConnectWaitMs = 30000;
constexpr int kWaitSoundPackets = 0;

// One slice of the wait; it ends early when a key arrives. A key that may break the wait is
// left for the break check, any other key is dropped so that it cannot act after the connect.
int waitSlice(eAllowedBreaks breaks, bool verbose, bool announceCancel)
{
  // A key that is already pending skips the wait, so it is judged at once instead of up to 100 ms
  // later.
  if (kbd_pending_key() == eScanNone) kbd_wait_key_event(clock_deadline(kSliceMs));
  if (kbd_pending_key() == eScanNone) return 0;
  if (const int broken = _user_break(breaks, verbose, announceCancel)) return broken;
  kbd_take_pending_key();
  return 0;
}

// Asks to switch Wi-Fi on when the setting forbids it; false when the user refused.
bool wifiEnabledOrConfirmed()
{
  cSettingsRuntime* settings = cSettingsRuntime::getInstance(true);
  if (settings->getInt("enable_wifi", 1) != 0) return true;
  SayMessageOrSignal("MSGID_WIFI_NOT_ENQ", true);
  if (WaitConfirm() != 1) return false;
  settings->setInt("enable_wifi", 1, true);
  return true;
}

void speakOutcome(int result, bool announceCancel)
{
  switch (result) {
    case eWifiNoPreferred:
      SayMessageOrSignal("MSGID_NO_NETWORKS", true);
      break;
    case eWifiCancelled:
      if (announceCancel) AloudCancelled();
      break;
    case eWifiConnectError:
      SayMessageOrSignal("MSGID_CONNECT_ERROR", true);
      break;
    default:
      break;
  }
}

}  // namespace

cWifiConnectStopSubscription::cWifiConnectStopSubscription()
{
  static const int kCodes[] = {kStopScanCode, 0};
  m_id = btnhub_subscribe(kCodes, &cWifiConnectStopSubscription::onKey, this);
}

cWifiConnectStopSubscription::~cWifiConnectStopSubscription()
{
  btnhub_unsubscribe(m_id);
}

// Does no more than set an atomic latch, as it runs on the key-dispatching thread; the connecting
// thread finds it at its next _user_break.
void cWifiConnectStopSubscription::onKey(int code, void*)
{
  if (code == kStopScanCode) wifiSetAbortByStop();
}

int wait_connection(eAllowedBreaks breaks, bool verbose, bool acceptAp, bool announceCancel)
{
  if (wifiWorkerState() != eWifiConnect) return eWifiConnectError;
  // Elapsed times are unsigned differences, so they survive the wrap of the tick counter: a start
  // of 0xFFFFFF00 and a reading of 0x100 give 0x200, which is 512 ms.
  const uint32_t start = GetTickCount();
  uint32_t lastPrompt = start;
  for (;;) {
    if (g_wifiIrqEvent.wait(0)) {
      // The handler sets the event with the lock held: taking it waits for the handler to end.
      std::lock_guard<std::mutex> settled(g_wifi.lock);
    }
    // Breaks are tested before the connection codes, so a Stop wins over a connection that arrives
    // in the same round.
    if (const int broken = _user_break(breaks, verbose, announceCancel)) return broken;
    if (const int broken = waitSlice(breaks, verbose, announceCancel)) return broken;
    const uint32_t code = wifiLastCode();
    if (code == _DATA_WIFI_CONNECTED) {
      if (wrk_updateConnectedInfoFromApi("connected-event")) return 0;
      sdlog_warning("%s: connected event without connection info, keep waiting", __func__);
    }
    if (acceptAp && code == _DATA_AP_CONNECTED) {
      sdlog_warning("%s: AP connected accepted without IP", __func__);
      return 0;
    }
    // Catches a connection that the code does not show: onConnected stores 0 when
    // wifi_GetConnected has no record yet, and this poll can then still end the wait with success.
    if (wrk_updateConnectedInfoFromApi("poll")) {
      sdlog_warning("%s: wifi_GetConnected reports connected while last wifi code %d", __func__, int(code));
      return 0;
    }
    const uint32_t now = GetTickCount();
    if (now - lastPrompt > kPromptEveryMs) {
      sdlog_message("%s: last wifi code %d", __func__, int(wifiLastCode()));
      SayMessageOrSignal("MSGID_WIFI_CONN_TO", true);
      // Read again after the prompt, so the next five seconds count from the return of that call.
      lastPrompt = GetTickCount();
    }
    if (GetTickCount() - start >= kConnectWaitMs) {
      AloudError();
      sdlog_message("%s: timeout", __func__);
      return eWifiConnectError;
    }
  }
}

int _wifiConnectInternal(eAllowedBreaks breaks, bool verbose, bool acceptAp, bool announceCancel)
{
  sdlog_message("%s+, eAllowedBreaks=%d bVerbose=%d", __func__, int(breaks), int(verbose));
  // Must precede the first _user_break: a Stop latch left by an earlier connect would cancel this
  // one at once.
  wifiResetCancelling();
  if (const int broken = _user_break(breaks, false, false)) return broken;
  if (!wifiEnabledOrConfirmed()) {
    // A refusal acts like Stop: later waits break too, until the latches are cleared.
    wifiSetAbortByStop();
    sdlog_message("%s- cancelled", __func__);
    return eWifiCancelled;
  }
  std::optional<cWifiConnectStopSubscription> stopSubscription;
  if (breaks != eBreakNone) stopSubscription.emplace();
  int result = 0;
  std::optional<cWaitSound> waitSound;
  {
    sdlog_message("%s: aquire global lock for thread %8.8x", __func__, unsigned(GetCurrentThreadId()));
    // Held through the whole wait, so that no other holder can change the worker state under it.
    cWifiGlobalLockGuard lock(__func__, __LINE__);
    waitSound.emplace(kWaitSoundPackets, verbose);
    result = wrk_changeState(eWifiConnect, breaks, false, announceCancel);
    // The outcome below says the cancel once, whichever way the Stop came in.
    if (result == 0) result = wait_connection(breaks, verbose, acceptAp, false);
  }
  if (result == 0)
    sdlog_message("%s: connected", __func__);
  else if (verbose)
    speakOutcome(result, announceCancel);
  return result;
}

bool wifiConnectToNetInternal(const WifiNetConfig& network, bool verbose, bool acceptAp)
{
  sdlog_message("%s+ acceptAp=%d", __func__, int(acceptAp));
  // Must come before the connect, which ends in eWifiNoPreferred on an empty list. A worker
  // already in Connect is restarted here with the new list.
  wifiSetPrefferedList({network}, true);
  const int status = _wifiConnectInternal(eBreakStop, verbose, acceptAp, true);
  sdlog_message("%s- status=%d", __func__, status);
  return status == 0;
}
