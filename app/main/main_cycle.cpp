#include "app/main/main_cycle.h"

#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "app/modes/nav_play.h"
#include "app/modes/nav_switch.h"
#include "app/main/close_request.h"
#include "app/settings/cSettingsRuntime.h"
#include "platform/clock/clock.h"
#include "sound/messages/aloud.h"
#include "sound/messages/aloud_device.h"
#include "sound/messages/playmsg.h"
#include "sound/signals/signals.h"

#include <mutex>

namespace {

constexpr uint32_t kStopHoldMs = 4000;
constexpr uint32_t kStopPollMs = 100;
// How long the stand-in confirmation waits for an answer before it counts as declined.
constexpr uint32_t kConfirmWaitMs = 30000;
constexpr int kErrorSignal = 4;

std::mutex g_hooksLock;
std::function<void()> g_powerOff;

bool askPlayToConfirm()
{
  // Not breakable: the answering key must stay in the mailbox for the wait below.
  SayMessage("MSGID_CONFIRM_PLEASE", false);
  const uint32_t start = GetTickCount();
  while (GetTickCount() - start < kConfirmWaitMs) {
    const int key = kbd_get_key(0, false);
    if (key == 0) continue;
    return key == eScanPlay || key == eScanFuncPlay;
  }
  return false;
}

ConfirmQuestion g_confirm = askPlayToConfirm;

// Getting the store without noFlush writes out what is pending.
void flushSettings()
{
  cSettingsRuntime::getInstance(false);
}

// Switching off: the bridge's power-off request does not return on the device.
void powerOffNow()
{
  std::function<void()> powerOff;
  {
    std::lock_guard<std::mutex> guard(g_hooksLock);
    powerOff = g_powerOff;
  }
  if (powerOff) powerOff();
  eCloseAppCmd = eCloseAppCmdStsemSutdown;
}

// Lock pressed: set only once every key is up, so the key that is still held does not leak.
void toggleLock()
{
  kbd_take_pending_key();
  if (g_kbd_locked) {
    g_kbd_locked = false;
    AloudKeyboardUnlocked();
    return;
  }
  AloudKeyboardBlocked();
  while (kbd_held_word() != 0) {
    kbd_take_pending_key();
    Sleep(20);
  }
  g_kbd_locked = true;
}

void announceInAdvancedControl()
{
  if (!g_simplified_control) nav_mode_announce();
}

void dispatch(int key)
{
  switch (key) {
    case eScanPlay:
      nav_play(0);
      break;
    case eScanStop:
      main_cycle_stop_key();
      break;
    case eScanJoystickDown:
    case eScanJoystickUp:
      if (g_simplified_control)
        simplified_mode_key(key);
      else
        nav_switch_mode(key == eScanJoystickUp ? 1 : -1);
      break;
    case eScanJoystickRight:
      nav_play(1);
      break;
    case eScanContextMenu:
      NavSettings();
      flushSettings();
      announceInAdvancedControl();
      break;
    case eScanFuncJoystickLeft:
      break;
    default:
      PlaySignal(kErrorSignal, 0, nullptr);
      break;
  }
}

}  // namespace

ConfirmQuestion main_cycle_set_confirm(ConfirmQuestion confirm)
{
  std::lock_guard<std::mutex> guard(g_hooksLock);
  ConfirmQuestion previous = g_confirm;
  g_confirm = confirm ? std::move(confirm) : askPlayToConfirm;
  return previous;
}

void main_cycle_set_power_off(std::function<void()> powerOff)
{
  std::lock_guard<std::mutex> guard(g_hooksLock);
  g_powerOff = std::move(powerOff);
}

void main_cycle_stop_key()
{
  flushSettings();
  nav_mode_announce();
  const uint32_t start = GetTickCount();
  for (;;) {
    if (kbd_held_word() != KBD_BIT_STOP) return;
    if (GetTickCount() - start >= kStopHoldMs) break;
    Sleep(kStopPollMs);
  }
  SayMessage("MSGID_SYSTEM_SHTDN", true);
  ConfirmQuestion confirm;
  {
    std::lock_guard<std::mutex> guard(g_hooksLock);
    confirm = g_confirm;
  }
  if (!confirm()) return;
  flushSettings();
  // Function still held while confirming asks for a restart instead.
  if (kbd_held_word() & KBD_BIT_FUNCTION) {
    eCloseAppCmd = eCloseAppCmdRestart;
    return;
  }
  powerOffNow();
}

void main_cycle()
{
  sdlog_message("%s: standby", __func__);
  cSettingsRuntime::getInstance(true)->readControlMode();
  SayMessage("MSGID_SIVRA_READY", false);
  announceInAdvancedControl();
  while (eCloseAppCmd == eCloseAppCmdNone) {
    int key = kbd_get_key(0, false);
    if (key == eScanForceStop) g_kbd_locked = false;
    if (key == eScanLock) {
      toggleLock();
      continue;
    }
    if (key != 0 && key != eScanForceStop && g_kbd_locked) {
      kbd_take_pending_key();
      AloudKeyboardBlocked();
      continue;
    }
    if (key == eScanSleep) {
      AloudTimeAndStatus();
      continue;
    }
    if (key == 0 || key == eScanForceStop) continue;
    dispatch(key);
  }
  sdlog_message("%s: exit request %d", __func__, eCloseAppCmd.load());
}
