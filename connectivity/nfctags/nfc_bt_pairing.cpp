/*
 * Acts on the label a tag left in the bridge, as the controller's state demands. nfcPairTagDevice
 * takes the label and chooses between disconnecting and pairing; pair then holds the dialogue with
 * the user and makes the connection. Both work on one copy of the hooks, fetched at the start of
 * the pass. The label is taken before the state is looked at, so one tag leads to one action at
 * most, whatever the user answers.
 */
#include "connectivity/nfctags/nfc_bt_pairing.h"

#include "app/bridge/cBoardCtl.h"
#include "app/keyboard/event_flags.h"
#include "app/log/sdlog.h"
#include "app/menus/confirm.h"
#include "app/settings/cSettingsRuntime.h"
#include "connectivity/nfctags/nfc_tag_walk.h"
#include "platform/clock/clock.h"
#include "sound/messages/aloud.h"
#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/speech/sound_types.h"
#include "sound/waits/cWaitSound.h"

namespace {

constexpr int kStateConnected = 3;
constexpr int kLongOperationSound = 1;
// Two minutes of program time.
constexpr uint32_t kConnectLimitMs = 120000;
// A fresh connection needs this long before the headset plays what is said.
constexpr uint32_t kConnectSettleMs = 3500;

void sayName(const NfcBtRecord& record)
{
  cComplexPhrase phrase(ePhraseKeyStandard);
  phrase.appendString(nfcBtRecordName(record));
  phrase.flush(eSoundProfileNarrator);
}

void pair(const NfcBtPairingHooks& bt, const NfcBtRecord& record)
{
  AloudWillBe("MSGID_BT_PAIRING");
  sayName(record);
  // A refusal leaves g_last_bt_device_connected as it was, since no connection was tried.
  if (AskConfirm() == 0) return;
  sdlog_message("%s(%d): bt_do_connect...", "nfcPairTagDevice", __LINE__);
  cWaitSound wait(kLongOperationSound, true);
  const bool connected = bt.connect(record.data(), kConnectLimitMs);
  // A headset paired from a tag is reconnected after wake like one chosen in the menu.
  g_last_bt_device_connected = connected;
  if (connected) {
    sdlog_message("%s(%d): say MSGID_BTDEV_CONNECTED", "nfcPairTagDevice", __LINE__);
    Sleep(kConnectSettleMs);
  }
  // The wait sound also covers the settling time and ends before the message is spoken. A failure
  // ends it too, but adds no message, because connect has spoken already.
  wait.stop(true);
  if (connected) SayMessage("MSGID_BTDEV_CONNECTED", true);
}

} // namespace

cHookSlot<NfcBtPairingHooks>& nfc_bt_pairing_hooks()
{
  static cHookSlot<NfcBtPairingHooks> slot;
  return slot;
}

bool nfcPairTagDevice()
{
  const NfcBtPairingHooks bt = nfc_bt_pairing_hooks().get();
  // Checked before the label is taken, so that without a controller the label stays pending.
  if (!bt.present()) return false;
  NfcBtRecord record{};
  if (!cBoardCtl::getInstance(true).nfc_get_bt_label(record.data())) return false;
  const int state = bt.state();
  sdlog_message("%s(%d): nfc_get_bt_label triggered, BT state %s", "nfcPairTagDevice", __LINE__,
                bt.stateName(state).c_str());
  if (state == kStateConnected) {
    sdlog_message("%s(%d): bt_do_disconnect", "nfcPairTagDevice", __LINE__);
    bt.disconnect(true);
    return true;
  }
  // With Bluetooth switched off the label is used up all the same, and the pass still counts as
  // activity.
  if (cSettingsRuntime::getInstance(true)->isBtEnabled(true)) pair(bt, record);
  return true;
}
