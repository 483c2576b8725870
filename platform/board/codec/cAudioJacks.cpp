// The jacks and the interrupt events they raise.
#include "platform/board/codec/cAudioJacks.h"

#include "platform/wince/events.h"

cAudioJacks::cAudioJacks(cMax98089Model& codec, cGpioModel& gpio, int hardwareKind)
    : m_codec(codec), m_gpio(gpio), m_lineInPin(lineInDetectPin(hardwareKind))
{
}

DWORD cAudioJacks::lineInDetectPin(int hardwareKind)
{
  // Kind 230 detects line-in on pin 47; any other value, such as 320, falls to pin 50.
  return hardwareKind == 230 ? 47 : 50;
}

void cAudioJacks::setAtPowerOn(bool headphones, bool lineIn)
{
  m_headphones = headphones;
  m_lineIn = lineIn;
  m_codec.setHeadphoneSense(headphones);
  m_gpio.setLevel(m_lineInPin, lineIn ? 1 : 0);
}

void cAudioJacks::plugHeadphones(bool plugged)
{
  // State and sense change before the event goes out, so a thread it wakes already finds the new
  // ones.
  m_headphones = plugged;
  m_codec.setHeadphoneSense(plugged);
  wince_signal_named_event(L"SOFTWARE/VOCAMOR/HEADPHONE");
}

void cAudioJacks::plugLineIn(bool plugged)
{
  m_lineIn = plugged;
  // High means plugged; driven before the signal for the same reason.
  m_gpio.setLevel(m_lineInPin, plugged ? 1 : 0);
  wince_signal_named_event(L"SOFTWARE/VOCAMOR/LINEIN", plugged ? 1 : 0);
}
