/*
 * Passes the waveIn calls on to cWaveDevice, naming the input direction with each handle. The one
 * state kept here is g_inputOpen: waveInOpen claims it, and a failed open or a successful
 * waveInClose gives it back.
 */
#include <atomic>

#include "platform/audio/audio.h"
#include "platform/audio/cWaveDevice.h"

namespace {

constexpr cWaveDevice::eDirection kIn = cWaveDevice::eInput;

// The one input device may be open at a time.
std::atomic<bool> g_inputOpen{false};

}  // namespace

UINT waveInGetNumDevs()
{
  return 1;
}

MMRESULT waveInOpen(HWAVEIN* device, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                    DWORD_PTR instance, DWORD flags)
{
  // exchange sets the flag and returns its old value in one step, so two threads opening at once
  // cannot both get through.
  if (g_inputOpen.exchange(true))
    return MMSYSERR_ALLOCATED;
  const MMRESULT result = cWaveDevice::open(kIn, device, deviceId, format, callback, instance, flags);
  // Without this a failed open would keep the claim, and later opens would get MMSYSERR_ALLOCATED.
  if (result != MMSYSERR_NOERROR)
    g_inputOpen = false;
  return result;
}

MMRESULT waveInPrepareHeader(HWAVEIN device, WAVEHDR* header, UINT size)
{
  return cWaveDevice::call(device, kIn, &cWaveDevice::prepare, header, size);
}

MMRESULT waveInUnprepareHeader(HWAVEIN device, WAVEHDR* header, UINT size)
{
  return cWaveDevice::call(device, kIn, &cWaveDevice::unprepare, header, size);
}

MMRESULT waveInAddBuffer(HWAVEIN device, WAVEHDR* header, UINT size)
{
  return cWaveDevice::call(device, kIn, &cWaveDevice::queue, header, size);
}

MMRESULT waveInStart(HWAVEIN device)
{
  return cWaveDevice::call(device, kIn, &cWaveDevice::resume);
}

MMRESULT waveInStop(HWAVEIN device)
{
  return cWaveDevice::call(device, kIn, &cWaveDevice::pause);
}

MMRESULT waveInReset(HWAVEIN device)
{
  return cWaveDevice::call(device, kIn, &cWaveDevice::reset);
}

MMRESULT waveInGetPosition(HWAVEIN device, MMTIME* time, UINT size)
{
  return cWaveDevice::call(device, kIn, &cWaveDevice::position, time, size);
}

MMRESULT waveInClose(HWAVEIN device)
{
  // The claim is released only after the close has succeeded; a refused close leaves the device
  // counted as open.
  const MMRESULT result = cWaveDevice::closeAndDelete(device, kIn);
  if (result == MMSYSERR_NOERROR)
    g_inputOpen = false;
  return result;
}
