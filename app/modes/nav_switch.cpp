#include "app/modes/nav_switch.h"

#include "app/keyboard/kbd_codes.h"
#include "app/log/sdlog.h"
#include "app/modes/mode_services.h"
#include "app/modes/play_modes.h"
#include "app/settings/cSettingsRuntime.h"
#include "sound/messages/playmsg.h"
#include "sound/signals/signals.h"

#include <atomic>

namespace {

std::atomic<int> g_simplified_presses{0};

}  // namespace

void nav_mode_announce()
{
  SayMessageOrSignal(play_mode_info(play_mode_current()).announcement, true);
}

void nav_switch_mode(int direction)
{
  if (g_simplified_control != 0) {
    BeepSignal(eSignalError);
    return;
  }
  cSettingsRuntime* settings = cSettingsRuntime::getInstance(true);
  ePlayMode mode = play_mode_current();
  if (direction != 0) {
    const sPlayModeInfo& left = play_mode_info(mode);
    if (left.passBySetting) settings->setInt(left.passBySetting, left.passByValue, false);
    mode = play_mode_step(mode, direction);
  }
  settings->setInt("play_mode", mode, false);
  settings->flush();
  sdlog_message("%s: mode %d", "nav_switch_mode", static_cast<int>(mode));
  SayMessageOrSignal(play_mode_info(mode).announcement, true);
}

void simplified_mode_key(int key)
{
  if (key != eScanJoystickUp && key != eScanJoystickDown) return;
  SayMessageOrSignal("MSGID_SIMPLIFIED_MODE", true);
  if (++g_simplified_presses % 3 != 0) return;
  const sModeServices services = mode_services().get();
  if (!services.askConfirmWillBe || !services.askConfirmWillBe("MSGID_SIMPLIFIED_MODE_CANCELLEATION"))
    return;
  g_simplified_control = 0;
  cSettingsRuntime::getInstance(true)->setInt("control_mode", 0, true);
  SayMessageOrSignal("MSGID_ADVANCED", true);
  g_simplified_presses = 0;
}
