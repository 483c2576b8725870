/*
 * Runs the internet mode from start to end: clears the temporary folder, brings up Wi-Fi,
 * configures the web client and then loops over keys until Stop, a forced stop or ten idle
 * minutes. Navigation keys become calls on the navigator, which walks the tree below the catalogue
 * root. The web client is configured before the menu is built, and without a serial part the menu
 * is skipped.
 */
#include "internet/menu/internet_mode.h"

#include "app/bridge/cBoardCtl.h"
#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "app/menus/menu_hooks.h"
#include "app/modes/device_serial.h"
#include "app/text/cp1251_convert.h"
#include "connectivity/wifi_bt_if/WiFiConnectorContextStack.h"
#include "internet/menu/VoiceMenuController.h"
#include "internet/nodes/OPDSCatalogNode.h"
#include "internet/webclient/service_addresses.h"
#include "internet/webclient/web_config.h"
#include "platform/clock/clock.h"
#include "sound/bassio/bass_wrapper.h"
#include "sound/messages/aloud.h"
#include "sound/messages/aloud_device.h"
#include "sound/messages/playmsg.h"
#include "sound/signals/signals.h"
#include "storage/win32any/cRecursiveDelete.h"

#include <memory>

namespace {

// A user who walked away: the mode ends rather than keep Wi-Fi up for ever.
constexpr uint32_t kIdleEndMs = 600000;
constexpr uint16_t kFallbackMajorVersion = 301;

void runHelp(int key)
{
  const MenuHooks hooks = menu_hooks();
  // A hook that is not installed falls through to the error signal.
  if (key == eScanContextHelp && hooks.playLoudHelp) hooks.playLoudHelp("HLPID_INTERNET_MODE");
  else if (key == eScanKbdHelp && hooks.runKeyboardHelp) hooks.runKeyboardHelp();
  else BeepSignal(eSignalError);
}

void runMenu()
{
  // Said first, because the navigator's constructor opens the catalogue root before anything else
  // is spoken.
  SayMessageOrSignal("MSGID_CONNECT_TO_SRV", true);
  auto root = std::make_unique<OPDSCatalogNode>(utf8_to_cp1251_str("Сивракаталог"), internet_catalog_opds_url());
  auto navigator = std::make_unique<VoiceMenuController>(root.get());
  navigator->sayCurrent();
  uint32_t passEnd = GetTickCount();
  bool done = false;
  while (!done) {
    int key = kbd_get_key(0, false);
    const uint32_t now = GetTickCount();
    // Unsigned subtraction stays right when the tick count wraps past zero: from 0xFFFFFF00 to
    // 0x100 it gives 512 ms.
    if (now - passEnd > kIdleEndMs) {
      sdlog_message("%s: idle for %u ms, leaving", "nav_inet", now - passEnd);
      break;
    }
    // Tested before the lock handling, so that a forced stop ends the mode on a locked keyboard
    // too.
    if (key == eScanForceStop) {
      g_kbd_locked = false;
      done = true;
    } else if (key != 0 && kbd_handle_lock_key(key, 0)) {
      // Zeroing the key keeps the switch from acting on it and also keeps it from restarting the
      // idle count.
      key = 0;
    } else if (key == eScanSleep) {
      AloudTimeAndStatus();
      key = 0;
    }
    switch (key) {
    case eScanPlay: navigator->activate(); break;
    case eScanJoystickDown: navigator->next(); break;
    case eScanJoystickUp: navigator->previous(); break;
    case eScanJoystickLeft: navigator->back(); break;
    case eScanJoystickRight:
      if (!navigator->currentHandlesRight()) navigator->enter();
      break;
    case eScanContextMenu: navigator->contextMenu(); break;
    case eScanFuncJoystickLeft: navigator->home(); break;
    case eScanContextHelp:
    case eScanKbdHelp: runHelp(key); break;
    case eScanStop: done = true; break;
    default: break;
    }
    // An empty wait is no pass: counting from it would keep the mode up for ever.
    if (key != 0) passEnd = GetTickCount();
  }
  InetPlayer::stop(InetPlayer::instance());
  // The navigator holds bare pointers into the tree, so it goes before the root that owns the
  // nodes.
  navigator.reset();
  root.reset();
  AloudStop(false);
}

}  // namespace

std::string internet_catalog_opds_url()
{
  // Trailing slashes are dropped so that just one stands before "opds", whether or not the
  // configured base ends in one.
  std::string base = serviceAddress(eServiceCatalog);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/opds/";
}

bool sivracatalog_init_api_context()
{
  std::string serialPart;
  if (!get_device_serial_part(serialPart)) return false;
  uint16_t board = 0;
  uint16_t firmware = 0;
  // Stays in use when the board cannot be read; the setup then goes on with a warning.
  unsigned major = kFallbackMajorVersion;
  if (cBoardCtl::getCachedHardware(&board, &firmware)) {
    major = board;
  } else {
    sdlog_warning("%s: userGetHardware failed, fallback to g_ver_major=%u", "sivracatalog_init_api_context", major);
  }
  WebClientSetConfig("/Internal Card/RUNTIME/WebClient2.cookie", "/Internal Card/RUNTIME/LOGS", serialPart.c_str(),
                     major, 1, 4901);
  return true;
}

void internet_mode_run(int)
{
  sdlog_message("%s+: enter", "nav_inet");
  cRecursiveDelete().Delete("/Internal Card/RUNTIME/TMP/", false, 2);
  WiFiConnectorContextStack::getInstance().push("nav_inet");
  const uint32_t started = GetTickCount();
  const int result = WiFiConnectorWithTimeout::Connect(eBreakStop, true, true);
  sdlog_message("%s: WiFiConnector result=%d elapsed=%lu", "nav_inet", result,
                static_cast<unsigned long>(GetTickCount() - started));
  if (result != eWifiConnected) {
    sdlog_message("%s-: WiFi connect failed", "nav_inet");
    // The context pushed above is popped on this early way out too; the normal end does it with
    // WiFiContextPop.
    WiFiConnectorContextStack::getInstance().pop();
    return;
  }
  std::string serialPart;
  if (get_device_serial_part(serialPart) && sivracatalog_init_api_context()) {
    sdlog_message("%s: SivracatalogApi initialized, sn=%s", "nav_inet", serialPart.c_str());
    runMenu();
  }
  WiFiContextPop();
  sdlog_message("%s-: leave", "nav_inet");
}
