// Upward calls of the key path (keyboard layer, player events, system tick) to the sound,
// connectivity, clock and logging subsystems, which sit above it. Start-up installs the real
// ones before the key sources start; an empty member does nothing (or answers its default),
// so the key path runs on its own in tests and before the higher subsystems exist.
#pragma once

#include "platform/wince/wintypes.h"

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

// One reading of the battery gauge of kind-2 boards (boardctl's getBatteryState).
struct GaugeReading {
  int level;         // per cent as the gauge reports it
  int voltageMv;
  int currentMa;
  unsigned status;   // bit 0x100: critical
};

struct KeyboardHooks {
  // Sound: asks the key-click thread for one click (it sounds only when clicks are enabled).
  std::function<void()> requestKeyClick;
  // Sound: the current master volume byte (0..24).
  std::function<unsigned()> currentVolume;
  // Sound: sets the volume without storing it (SetSoundVolume with force false). Called on
  // the key path's worker thread, never on a key source's thread, since it reaches the codec.
  std::function<void(unsigned volume)> setVolume;
  // Sound: one speech-rate step (-1 slower, +1 faster) or the reset (0).
  std::function<void(int delta)> speedKey;
  // Sound: pauses and resumes a BASS channel while an event is spoken.
  std::function<void(DWORD stream)> pauseStream;
  std::function<void(DWORD stream)> resumeStream;
  // Sound: pushes the play context in which speech handles the speed keys, and pops it.
  std::function<void()> pushEventContext;
  std::function<void()> popEventContext;
  // Sound: says a percentage (values above 97 as 100).
  std::function<void(int percent)> sayPercent;
  // Sound: applies the equaliser preset for the selected output.
  std::function<void()> applyEqualiser;

  // Connectivity: the Bluetooth controller's state (0 = not powered) and its name.
  std::function<int()> bluetoothState;
  std::function<std::string(int state)> bluetoothStateName;
  // Connectivity: switches Bluetooth audio off (may wait up to 15 s; runs on the worker).
  std::function<void()> bluetoothAudioOff;
  // Connectivity: a Wi-Fi notification from the board.
  std::function<void(int data)> wifiEvent;
  // Connectivity: whether the Wi-Fi module is powered (selects the battery table's column).
  std::function<bool()> wifiModulePowered;
  // Connectivity: the factory-test card mode (0 none, 1 test, 2 reflash).
  std::function<int()> otkCardMode;
  // Connectivity: the hourly battery-gauge upkeep.
  std::function<void()> batteryPoll;
  // Hardware library: the gauge of kind-2 boards; empty when the reading failed.
  std::function<std::optional<GaugeReading>()> readGauge;

  // Clock: rings the alarm (flag 1 from the player events).
  std::function<void(int flag)> ringAlarm;
  // Menus: waits for the user's confirmation.
  std::function<bool()> waitConfirm;
  // Settings: builds the settings store again after wake.
  std::function<void()> buildSettings;
  // Logging: writes the logger's buffer to its file when it holds data.
  std::function<void()> flushLog;
};

// Replaces the hooks; returns the previous ones. Install before the key sources start.
KeyboardHooks keyboard_hooks_install(KeyboardHooks hooks);

// A copy of the installed hooks.
KeyboardHooks keyboard_hooks();

// Calls the hook when it is installed; returns its answer or `fallback`.
template <typename R, typename... Args, typename... CallArgs>
R keyboard_hook_or(const std::function<R(Args...)>& hook, std::type_identity_t<R> fallback, CallArgs&&... args)
{
  return hook ? hook(std::forward<CallArgs>(args)...) : fallback;
}

// Calls a hook without result when it is installed.
template <typename... Args, typename... CallArgs>
void keyboard_hook_call(const std::function<void(Args...)>& hook, CallArgs&&... args)
{
  if (hook) hook(std::forward<CallArgs>(args)...);
}
