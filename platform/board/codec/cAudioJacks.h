// The headphone and line-in jacks of the simulated board. Plugging headphones changes the
// codec's jack sense and signals "SOFTWARE/VOCAMOR/HEADPHONE"; plugging line-in drives its
// detect pin and signals "SOFTWARE/VOCAMOR/LINEIN" with the plug state as event data, as the
// board's interrupt driver does.
#pragma once

#include "platform/board/bus/cGpioModel.h"
#include "platform/board/codec/cMax98089Model.h"

#include <atomic>

class cAudioJacks {
public:
  // Jacks of a board of the hardware kind (its line-in detect pin) over the codec and lines.
  cAudioJacks(cMax98089Model& codec, cGpioModel& gpio, int hardwareKind);

  // Plugs (or pulls) headphones and signals the change.
  void plugHeadphones(bool plugged);

  // Plugs (or pulls) the line-in cable and signals the change.
  void plugLineIn(bool plugged);

  // Sets the plugs as they are at power-on, signalling nothing.
  void setAtPowerOn(bool headphones, bool lineIn);

  bool headphones() const { return m_headphones; }
  bool lineIn() const { return m_lineIn; }

  // The line-in detect pin of a board of the hardware kind.
  static DWORD lineInDetectPin(int hardwareKind);

private:
  cMax98089Model& m_codec;
  cGpioModel& m_gpio;
  const DWORD m_lineInPin;
  std::atomic<bool> m_headphones{false};
  std::atomic<bool> m_lineIn{false};
};
