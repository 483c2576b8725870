/*
 * Waits for an NFC tag and acts on it: a text is spoken and the wait goes on, while a Bluetooth
 * label decides the step. The label either drops the present link or starts a pairing, and the
 * controller's state afterwards tells whether that pairing worked. Once listening and the worker
 * are started, each way out goes through the same shutdown helper.
 */
#include "connectivity/otk/otk_steps.h"

#include "app/bridge/cBoardCtl.h"
#include "app/btmenu/bt_controller_hooks.h"
#include "app/keyboard/cBoardBridge.h"
#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "app/text/cp1251_convert.h"
#include "connectivity/bluetooth/bt_do_connect.h"
#include "connectivity/bluetooth/cBtConnCtrl2.h"
#include "platform/clock/clock.h"
#include "sound/messages/aloud.h"
#include "sound/messages/playmsg.h"
#include "sound/signals/signals.h"
#include "sound/waits/cWaitSound.h"

#include <string>

namespace {

constexpr int kBluetoothBoardKind = 2;
constexpr uint32_t kLabelWaitMs = 30000;
constexpr uint32_t kSettleMs = 2000;
constexpr int kLongOperationSound = 1;

// Every exit leaves NFC listening off and the worker stopped.
void endBluetooth(cBtConnCtrl2& controller, bool speak)
{
  // Listening ends first, and the link is dropped while the worker still runs; the worker is
  // stopped last.
  cBoardCtl::getInstance(true).nfc_stop_listen();
  bt_do_disconnect(controller, speak);
  controller.StopWorker();
}

void sayTagText(cBoardCtl& board)
{
  std::wstring text;
  // The true argument takes the text from the reader, so the polling loop speaks each tag once.
  if (board.nfc_get_tts_string(&text, true)) SayTextUtf8(wstring_to_utf8(text).c_str());
}

// A label was read: disconnects the linked device or pairs the label's one. False when the
// pairing did not reach the connected state.
bool handleLabel(cBtConnCtrl2& controller, const BtDeviceRecord& label)
{
  // The label is not compared with the linked device: while linked, a label of another headset
  // also only disconnects.
  if (controller.state() == eStConnected) {
    bt_do_disconnect(controller, true);
    return true;
  }
  AloudWillBe("MSGID_BT_PAIRING");
  SayTextUtf8(label.name().c_str());
  {
    // The wait sound lives only in this block, so it is over before the device state is judged and
    // an error is spoken.
    cWaitSound wait(kLongOperationSound, true);
    bt_do_connect(controller, label, 1, kBtPairingLimitMs);
  }
  const int state = controller.state();
  if (state == eStConnected) return true;
  AloudError();
  sdlog_message("%s: BT state: %d", "OtkTestBt", state);
  return false;
}

}  // namespace

int OtkTestBt()
{
  // Nothing has been started yet, so this exit needs no shutdown.
  if (board_bridge().boardKind() != kBluetoothBoardKind) {
    BeepSignal(eSignalError);
    return 0;
  }
  sdlog_message("OtkTestBt");
  SayMessage("MSGID_OTK_BT_TAP", true);
  SayTextUtf8("Не забудьте извлечь ю эс би носитель");
  cBoardCtl& board = cBoardCtl::getInstance(true);
  cBtConnCtrl2& controller = cBtConnCtrl2::getInstance();
  board.nfc_stop_listen();
  controller.StartWorker();
  board.nfc_start_listen();
  const uint32_t start = GetTickCount();
  // The limit is checked only between passes: a label read at 29 s still gets the full pairing
  // time.
  while (GetTickCount() - start < kLabelWaitMs) {
    sayTagText(board);
    BtDeviceRecord label;
    if (board.nfc_get_bt_label(label.bytes)) {
      if (!handleLabel(controller, label)) {
        endBluetooth(controller, true);
        return 0;
      }
      Sleep(kSettleMs);
      SayMessage("MSGID_OTK_BT_SUCCEEDED", true);
      Sleep(kSettleMs);
      // Disconnects without speech, so the success message stays the last thing the operator
      // hears.
      endBluetooth(controller, false);
      return 1;
    }
    if (kbd_get_key(0, false) == eScanStop) {
      endBluetooth(controller, true);
      AloudCancelled();
      return 0;
    }
  }
  endBluetooth(controller, true);
  SayMessage("MSGID_NFC_NOT_FOUND", true);
  return 0;
}
