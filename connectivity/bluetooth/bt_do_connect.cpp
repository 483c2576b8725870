/*
 * Turns the controller's wishes, which its worker carries out later, into blocking calls with
 * speech. A connect posts the wish, then polls the state and the keyboard on the calling thread
 * until the link is up, a key cancels or the limit passes. A disconnect switches audio off, waits
 * for the state to settle and announces both ends. Connecting starts the worker first.
 */
#include "connectivity/bluetooth/bt_do_connect.h"

#include "app/keyboard/event_flags.h"
#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "platform/clock/clock.h"
#include "sound/messages/aloud.h"
#include "sound/messages/playmsg.h"
#include "sound/signals/signals.h"

namespace {

constexpr int kKeyStop = 3;
constexpr int kKeyEvent = 4;
constexpr int kSignalError = 4;
constexpr uint32_t kDisconnectLimitMs = 120000;
constexpr uint32_t kStatePollMs = 100;
// Lets the headset finish its own "disconnected" tone before ours.
constexpr uint32_t kDisconnectedPauseMs = 3500;
// After a link is up the headset needs a moment before it plays what is said.
constexpr uint32_t kConnectedPauseMs = 3500;

bool connectAndWait(cBtConnCtrl2& controller, const BtDeviceRecord& device, uint32_t limitMs)
{
  sdlog_message("%s", "bt_do_connect");
  // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to 0x100 it
  // gives 512 ms. Even a limit of 0 gets one look at the state and the keys.
  uint32_t start = GetTickCount();
  controller.audioBtConnectTo(device);
  int reported = -1;
  do {
    BtDeviceRecord connected;
    const int state = controller.state(&connected);
    if (state != reported) {
      sdlog_message("%s:state %d", "bt_do_connect", state);
      reported = state;
    }
    if (state == eStConnected) {
      sdlog_message("%s: success", "bt_do_connect");
      return true;
    }
    const int key = kbd_get_key(0, false);
    if (key == kKeyStop || key == kKeyEvent) {
      controller.audioBtOff();
      AloudCancelled();
      sdlog_message("%s: cancelled", "bt_do_connect");
      return false;
    }
    if (key != 0) {
      PlaySignal(kSignalError, 0, nullptr);
      start = GetTickCount();
    }
  } while (GetTickCount() - start < limitMs);
  AloudError();
  sdlog_message("%s: error", "bt_do_connect");
  // Off must precede the stop: audioBtOff waits for the unpowered state, which the worker brings
  // about.
  controller.audioBtOff();
  controller.StopWorker();
  return false;
}

}  // namespace

bool bt_do_connect(const BtDeviceRecord& device, int unused, uint32_t limitMs)
{
  return bt_do_connect(cBtConnCtrl2::getInstance(), device, unused, limitMs);
}

bool bt_do_connect(cBtConnCtrl2& controller, const BtDeviceRecord& device, int, uint32_t limitMs)
{
  // An earlier attempt that ran out stopped the worker; without it no wish would be acted on.
  if (!controller.StartWorker()) return false;
  const bool connected = connectAndWait(controller, device, limitMs);
  // This attempt and its caller say how it ended: what the worker noted meanwhile is dropped.
  controller.takeLinkReport();
  return connected;
}

void bt_say_link_report(cBtConnCtrl2& controller)
{
  // Taking the report also empties it, so each one is spoken once.
  switch (controller.takeLinkReport()) {
  case eBtLinkReportLost:
    sdlog_message("%s: lost", "bt_say_link_report");
    SayMessageOrSignal("MSGID_COULD_NOT_CONNECT_LAST_BT", true);
    return;
  case eBtLinkReportBack:
    sdlog_message("%s: back", "bt_say_link_report");
    Sleep(kConnectedPauseMs);
    SayMessageOrSignal("MSGID_BTDEV_CONNECTED", true);
    return;
  case eBtLinkReportNone:
    return;
  }
}

bool bt_do_disconnect(bool speak)
{
  return bt_do_disconnect(cBtConnCtrl2::getInstance(), speak);
}

bool bt_do_disconnect(cBtConnCtrl2& controller, bool speak)
{
  if (!controller.hasModule("bt_do_disconnect")) return true;
  if (speak && !g_going_sleep) SayMessageOrSignal("MSGID_BTDEV_WILLBE_DISCON", true);
  // The clock starts before audioBtOff, so the time that call spends waiting counts towards the
  // 120 s.
  const uint32_t start = GetTickCount();
  controller.audioBtOff();
  for (;;) {
    const int state = controller.state();
    if (state == eStNotPowered || state == eStReady) break;
    if (GetTickCount() - start >= kDisconnectLimitMs) {
      AloudError();
      return false;
    }
    Sleep(kStatePollMs);
  }
  // The flag is read again because sleep may have begun during the wait; it skips both the pause
  // and the closing words.
  if (g_going_sleep) return true;
  Sleep(kDisconnectedPauseMs);
  if (speak) SayMessageOrSignal("MSGID_BTDEV_DISCONNECTED", true);
  return true;
}
