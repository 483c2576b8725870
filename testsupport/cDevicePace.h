// Holds the program clock at the device's pace for a board bring-up, then hands the test its fast
// clock. The simulated microcontroller answers on the host's time, so under a fast clock the
// link's reply wait (the device's own seconds) shrinks to a span a busy host can overrun.
#pragma once

#include "platform/clock/clock.h"

class cDevicePace {
public:
  // Runs the clock at scale 1 until destroyed; then at `scaleAfter` (as clock_set_time_scale takes it).
  explicit cDevicePace(unsigned scaleAfter) : m_scaleAfter(scaleAfter) { clock_set_time_scale(1); }
  ~cDevicePace() { clock_set_time_scale(m_scaleAfter); }

  cDevicePace(const cDevicePace&) = delete;
  cDevicePace& operator=(const cDevicePace&) = delete;

private:
  unsigned m_scaleAfter;
};
