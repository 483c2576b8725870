/*
 * Puts the standby loop's Bluetooth steps behind one check of the board kind, so the controller is
 * reached only when the module is present. Reconnecting by key and reconnecting after wake both
 * pass the last device's record to bt_do_connect, each with its own limit. They share
 * g_last_bt_device_connected: the key path stores its result there, and the wake path tries again
 * only while it is set.
 */
#include "app/main/main_cycle_bt.h"

#include "app/bridge/cBoardCtl.h"
#include "app/keyboard/event_flags.h"
#include "app/keyboard/kbd.h"
#include "app/keyboard/kbd_codes.h"
#include "app/log/sdlog.h"
#include "app/settings/cSettingsRuntime.h"
#include "connectivity/bluetooth/bt_do_connect.h"
#include "platform/clock/clock.h"
#include "sound/messages/aloud.h"
#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/signals/signals.h"
#include "sound/speech/sound_types.h"
#include "sound/waits/cWaitSound.h"

#include <optional>

namespace {

constexpr int kLongOperationSound = 1;
// The headset's Play button.
constexpr int kRemotePlay = 'D';
// After a link is up the headset needs a moment before it plays what is said.
constexpr DWORD kConnectSettleMs = 3500;
// A known headset is given time to take the disconnection before the board sleeps.
constexpr DWORD kBeforeSleepMs = 10000;

bool hasModule() { return cBoardCtl::cachedBoardKind() == eBoardKindBt; }

cBtConnCtrl2& controller() { return cBtConnCtrl2::getInstance(); }

}  // namespace

void main_bt_start_worker()
{
  if (hasModule()) controller().StartWorker();
}

void main_bt_stop_worker()
{
  if (hasModule()) controller().StopWorker();
}

int main_bt_remote_key()
{
  if (!hasModule()) return 0;
  return controller().GetButton() == kRemotePlay ? eScanPlay : 0;
}

void main_bt_reconnect_key()
{
  // Without the module the record stays empty, so the key then answers with the same error signal
  // as when no last device is known.
  const std::optional<BtDeviceRecord> last = hasModule() ? controller().lastBtDevice() : std::nullopt;
  if (!last) {
    PlaySignal(eSignalError, 0, nullptr);
    return;
  }
  const int state = controller().state();
  sdlog_message("%s(%d): BT state: %s", "main_cycle", __LINE__, cBtConnCtrl2::stateName(state));
  if (state == eStConnected) return;
  cComplexPhrase phrase(ePhraseKeyStandard);
  phrase.appendMessage("MSGID_BT_PAIRING");
  phrase.appendString(last->name());
  phrase.flush(eSoundProfileNarrator);
  // The wait sound covers both the attempt and the settling time after it, and is stopped before
  // the result is spoken.
  cWaitSound wait(kLongOperationSound, true);
  const bool connected = bt_do_connect(*last, 0, kBtPairingLimitMs);
  // A failed attempt clears the flag too, so main_bt_after_wake does not try this device.
  g_last_bt_device_connected = connected;
  if (connected) {
    sdlog_message("%s(%d): bt_do_connect OK", "main_cycle", __LINE__);
    Sleep(kConnectSettleMs);
  } else {
    sdlog_message("%s(%d): bt_do_connect ERROR", "main_cycle", __LINE__);
  }
  wait.stop(true);
  if (connected) SayMessageOrSignal("MSGID_BTDEV_CONNECTED", true);
}

void main_bt_link_report()
{
  if (hasModule()) bt_say_link_report(controller());
}

void main_bt_before_sleep()
{
  if (!hasModule()) return;
  if (controller().state() == eStConnected) {
    sdlog_message("%s(%d): g_last_bt_device_connected, call bt_do_disconnect()", "main_cycle", __LINE__);
    bt_do_disconnect(false);
  }
  // This wait hangs on a known device, not on the disconnection above: the full 10 s pass even if
  // nothing was connected.
  if (controller().lastBtDeviceValid()) {
    sdlog_message("%s(%d): Sleep(10000)", "main_cycle", __LINE__);
    Sleep(kBeforeSleepMs);
  }
}

void main_bt_after_wake()
{
  if (!hasModule()) return;
  const bool valid = controller().lastBtDeviceValid();
  sdlog_message("%s(%d): after woke: g_last_bt_device_valid=%d g_last_bt_device_connected=%d", "main_cycle",
                __LINE__, valid ? 1 : 0, g_last_bt_device_connected.load() ? 1 : 0);
  const std::optional<BtDeviceRecord> last = controller().lastBtDevice();
  if (!valid || !last || !g_last_bt_device_connected) return;
  sdlog_message("%s(%d): BT re-connect", "main_cycle", __LINE__);
  if (!cSettingsRuntime::getInstance(true)->isBtEnabled(false)) {
    // Clearing the flag keeps later wakes from trying again until a new connection sets it.
    g_last_bt_device_connected = false;
    return;
  }
  // A key still pending here is dropped, not dispatched, before the connection attempt begins.
  if (const int key = kbd_pending_key(); key != 0) {
    sdlog_message("%s(%d): discard wake key before BT reconnect: %s", "main_cycle", __LINE__, kbd_key_name(key));
    kbd_take_pending_key();
  }
  // Success stays unspoken; only a failure is announced, after a pause of 3.5 s.
  if (bt_do_connect(*last, 0, kBtReconnectLimitMs)) {
    sdlog_message("%s(%d): bt_do_connect OK", "main_cycle", __LINE__);
    return;
  }
  Sleep(kConnectSettleMs);
  sdlog_message("%s(%d): bt_do_connect error", "main_cycle", __LINE__);
  SayMessageOrSignal("MSGID_COULD_NOT_CONNECT_LAST_BT", true);
}
