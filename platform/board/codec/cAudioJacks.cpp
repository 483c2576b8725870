// The jacks and the interrupt events they raise.
#include "platform/board/codec/cAudioJacks.h"

#include "platform/wince/wince.h"

namespace {

// Raises the named event once; nobody waiting on it means nobody hears the change.
void signalNamedEvent(const wchar_t* name, bool withData, DWORD data)
{
  const HANDLE event = CreateEvent(nullptr, FALSE, FALSE, name);
  if (event == nullptr) return;
  if (withData) SetEventData(event, data);
  SetEvent(event);
  CloseHandle(event);
}

} // namespace

cAudioJacks::cAudioJacks(cMax98089Model& codec, cGpioModel& gpio, int hardwareKind)
    : m_codec(codec), m_gpio(gpio), m_lineInPin(lineInDetectPin(hardwareKind))
{
}

DWORD cAudioJacks::lineInDetectPin(int hardwareKind)
{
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
  m_headphones = plugged;
  m_codec.setHeadphoneSense(plugged);
  signalNamedEvent(L"SOFTWARE/VOCAMOR/HEADPHONE", false, 0);
}

void cAudioJacks::plugLineIn(bool plugged)
{
  m_lineIn = plugged;
  m_gpio.setLevel(m_lineInPin, plugged ? 1 : 0);
  signalNamedEvent(L"SOFTWARE/VOCAMOR/LINEIN", true, plugged ? 1 : 0);
}
