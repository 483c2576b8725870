// Preparing the Bluetooth module (an ESP32) for reflashing from outside: downloads and Wi-Fi
// stop, the module is set up by the Bluetooth controller, and the device beeps until the user
// presses Stop, after which the Bluetooth worker runs again.
#include "app/service/service_actions.h"

#include "app/bridge/cBoardCtl.h"
#include "app/hooks/book_download.h"
#include "app/keyboard/kbd.h"
#include "app/service/service_hooks.h"
#include "platform/clock/clock.h"
#include "sound/bassio/bass_net_hooks.h"
#include "sound/messages/aloud.h"
#include "sound/messages/playmsg.h"
#include "sound/signals/signals.h"
#include "sound/waits/cWaitSound.h"

namespace {

constexpr char kBeepPath[] = "/Internal Card/bin/long_op_beep.mp3";
constexpr int kLongOperationBeep = 1;
constexpr uint32_t kWifiSettleMs = 1000;

}  // namespace

void beepUntilStop()
{
  cWaitSound beep(kLongOperationBeep, true, kBeepPath);
  while (kbd_get_key(beep.stream(), false) != eScanStop) {
  }
  AloudStop(false);
  beep.stop(true);
}

bool Esp32ReflashAction(int, void*)
{
  cBoardCtl::getCachedHardware(nullptr, nullptr);
  if (cBoardCtl::cachedBoardKind() != eBoardKindBt) {
    PlaySignal(eSignalError, 0, nullptr);
    return false;
  }
  const ServiceHooks hooks = service_hooks().get();
  // Without rebuilding the queue: nothing is to be fetched while the module is reflashed.
  downloadingBooksStop(true);
  wifiDisconnect();
  Sleep(kWifiSettleMs);
  if (hooks.btEnableReflash) hooks.btEnableReflash();
  SayMessageOrSignal("MSGID_START", true);
  beepUntilStop();
  if (hooks.btStartWorker) hooks.btStartWorker();
  return true;
}
