// boardctl's user callback: keys go to the keyboard layer, Wi-Fi results to the Wi-Fi layer,
// everything else becomes a trigger of the player events. It only sets flags, never waits.
#include "app/keyboard/cPlayerEvents.h"
#include "app/keyboard/kbd.h"
#include "app/keyboard/keyboard_hooks.h"
#include "app/log/sdlog.h"

#include <mutex>

namespace {

std::mutex g_userCallbackLock;

}  // namespace

void user_clb_handler(int operation, int data)
{
  std::lock_guard guard(g_userCallbackLock);
  cPlayerEvents& events = cPlayerEvents::getInstance();
  const unsigned bits = static_cast<unsigned>(data);
  switch (operation) {
    case _OPERATION_KBD:
      int_kbdOnNewScancode(static_cast<uint16_t>(bits & 0xFFFF));
      break;
    case _OPERATION_WIFI:
      keyboard_hook_call(keyboard_hooks().wifiEvent, data);
      break;
    case _OPERATION_PWR:
      sdlog_warning("OPERATION_PWR: 0x%8.8x", bits);
      events.irq_OnOperationPwr(bits);
      break;
    case _OPERATION_ALARM:
      sdlog_warning("_OPERATION_ALARM");
      events.triggerAlarm();
      break;
    case _OPERATION_DEVICE:
      sdlog_warning("OPERATION_DEVICE: 0x%8.8x", bits);
      events.irq_OnOperationDevice(bits);
      break;
    case _OPERATION_JACK:
      sdlog_warning("OPERATION_JACK: 0x%8.8x", bits);
      if (data >= _DATA_JACKPH_SET && data <= _DATA_JACKLINEIN_RESET) events.irq_OnOperationJack(data - 1);
      break;
    default:
      break;
  }
}
