// Scripted keys for tests of anything that waits for keys: presses and releases words through
// the keyboard layer exactly as a key source does, and steps the system tick by hand so that
// holds last an exact number of ticks. Tests that use it link app_keyboard.
#pragma once

#include "app/keyboard/kbd.h"
#include "app/keyboard/sys_tick.h"
#include "platform/clock/slow_build.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

class cScriptedKeys {
public:
  // Reports `word` as the new word of held keys.
  void press(uint16_t word) { int_kbdOnNewScancode(word); }

  // Reports that no key is held.
  void release() { int_kbdOnNewScancode(0); }

  // Runs `count` system ticks (100 ms of holding each).
  void ticks(int count)
  {
    for (int i = 0; i < count; ++i) sys_tick_step();
  }

  // Presses `word`, holds it for `count` ticks and releases it.
  void hold(uint16_t word, int count)
  {
    press(word);
    ticks(count);
    release();
  }
};

// Polls `condition` until it holds or `bound` has passed on the host's clock (longer in a slow
// build); its last answer.
inline bool scripted_wait_until(const std::function<bool()>& condition,
                                std::chrono::milliseconds bound = std::chrono::seconds(10))
{
  const auto deadline = std::chrono::steady_clock::now() + clock_host_bound(bound);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}
