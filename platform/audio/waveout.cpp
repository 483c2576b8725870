/*
 * Passes the waveOut calls on to cWaveDevice, naming the output direction with each handle, and
 * holds no state of its own. Unlike the input side, it sets no limit here on how many devices are
 * open. Reading the volume looks the device up directly instead of going through
 * cWaveDevice::call, because volume() returns the value itself and not a result code.
 */
#include "platform/audio/audio.h"
#include "platform/audio/cWaveDevice.h"
#include "platform/audio/wave_ports.h"

namespace {

constexpr cWaveDevice::eDirection kOut = cWaveDevice::eOutput;

MMRESULT read_volume(cWaveDevice* device, DWORD* volume)
{
  if (!volume)
    return MMSYSERR_INVALPARAM;
  *volume = device->volume();
  return MMSYSERR_NOERROR;
}

}  // namespace

UINT waveOutGetNumDevs()
{
  // Fixed at one whatever the host has; no hardware is probed.
  return 1;
}

MMRESULT waveOutOpen(HWAVEOUT* device, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags)
{
  return cWaveDevice::open(kOut, device, deviceId, format, callback, instance, flags);
}

MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size)
{
  return cWaveDevice::call(device, kOut, &cWaveDevice::prepare, header, size);
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size)
{
  return cWaveDevice::call(device, kOut, &cWaveDevice::unprepare, header, size);
}

MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT size)
{
  return cWaveDevice::call(device, kOut, &cWaveDevice::queue, header, size);
}

MMRESULT waveOutPause(HWAVEOUT device)
{
  return cWaveDevice::call(device, kOut, &cWaveDevice::pause);
}

MMRESULT waveOutRestart(HWAVEOUT device)
{
  return cWaveDevice::call(device, kOut, &cWaveDevice::resume);
}

MMRESULT waveOutReset(HWAVEOUT device)
{
  return cWaveDevice::call(device, kOut, &cWaveDevice::reset);
}

MMRESULT waveOutGetPosition(HWAVEOUT device, MMTIME* time, UINT size)
{
  return cWaveDevice::call(device, kOut, &cWaveDevice::position, time, size);
}

MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume)
{
  return cWaveDevice::call(device, kOut, &cWaveDevice::setVolume, volume);
}

MMRESULT waveOutGetVolume(HWAVEOUT device, DWORD* volume)
{
  // The handle is checked before the pointer, so a bad handle with a null volume gives
  // MMSYSERR_INVALHANDLE.
  cWaveDevice* found = cWaveDevice::find(device, kOut);
  return found ? read_volume(found, volume) : MMSYSERR_INVALHANDLE;
}

MMRESULT waveOutClose(HWAVEOUT device)
{
  return cWaveDevice::closeAndDelete(device, kOut);
}

// Names what the environment selects now, which may differ from the back end an already open
// device got.
std::string audio_output_backend()
{
  return wave_output_backend_name();
}
