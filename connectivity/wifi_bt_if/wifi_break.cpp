// The user's ways out of a Wi-Fi wait: the pending key judged against the allowed set, and
// the two latches that keep every later wait broken until the main cycle or the next connect
// clears them.
#include "connectivity/wifi_bt_if/wifi_worker.h"

#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "sound/messages/aloud.h"

#include <atomic>

namespace {

// Set from the key-dispatching thread by the connect's Stop subscription, hence atomic.
std::atomic<bool> g_bAbortByStop{false};
std::atomic<bool> g_bAbortByNav{false};

bool isUpDown(int key)
{
  return key == eScanJoystickUp || key == eScanJoystickDown;
}

bool isOtherNavigation(int key)
{
  switch (key) {
    case eScanJumpCancel:
    case eScanJumpRepeat:
    case eScanJoystickLeft:
    case eScanJoystickRight:
    case eScanForward:
    case eScanBackward:
    case eScanFuncJoystickLeft:
      return true;
    default:
      return false;
  }
}

// The key stays pending for the caller, which acts on it after the wait.
int breakByNavigation(int key)
{
  if (!g_bAbortByNav.exchange(true)) sdlog_message("%s: user break by key %s", "_user_break", kbd_key_name(key));
  return eWifiNavigationBreak;
}

}  // namespace

int _user_break(eAllowedBreaks breaks, bool verbose, bool announceCancel)
{
  if (g_bAbortByStop) {
    sdlog_message("%s: user break by STOP latch", __func__);
    const int pending = kbd_pending_key();
    if (pending == eScanPlay || pending == eScanStop) {
      sdlog_message("%s: discard queued key %s after STOP latch", __func__, kbd_key_name(pending));
      if (kbd_pending_key() == pending) kbd_take_pending_key();
    }
    return eWifiCancelled;
  }
  if (g_bAbortByNav) return eWifiNavigationBreak;
  if (breaks == eBreakNone) return 0;
  const int key = kbd_peek_key(0, false);
  if (key == eScanNone || key == eScanForceStop) return 0;
  if (key == eScanStop) {
    // The key goes before the prompt, which it would otherwise cut short.
    kbd_take_pending_key();
    sdlog_message("%s: user break by STOP key", __func__);
    g_bAbortByStop = true;
    if (verbose && announceCancel) AloudCancelled();
    return eWifiCancelled;
  }
  if (breaks == eBreakStop) return 0;
  if (isUpDown(key)) return breakByNavigation(key);
  if (breaks == eBreakStopUpDown) return 0;
  if (isOtherNavigation(key)) return breakByNavigation(key);
  return 0;
}

void wifiResetCancelling()
{
  if (g_bAbortByNav.exchange(false)) sdlog_message("%s: g_bAbortByNav", __func__);
  if (g_bAbortByStop.exchange(false)) sdlog_message("%s: g_bAbortByStop", __func__);
}

void wifiSetAbortByStop()
{
  g_bAbortByStop = true;
}
