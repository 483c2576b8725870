// Recording from the wave-input device.
#include "platform/bass/bass.h"
#include "platform/bass/bass_handles.h"
#include "platform/bass/bass_state.h"
#include "platform/bass/cBassRecord.h"

// Accepts -1 and 0. As with playback, this only raises a flag that the other recording calls
// check.
BOOL BASS_RecordInit(int device) {
  if (device < -1 || device > 0) return bass_fail(BASS_ERROR_DEVICE, FALSE);
  if (bass_record_initialised()) return bass_fail(BASS_ERROR_ALREADY, FALSE);
  bass_set_record_initialised(true);
  return bass_ok(TRUE);
}

BOOL BASS_RecordFree() {
  if (!bass_record_initialised()) return bass_fail(BASS_ERROR_INIT, FALSE);
  for (DWORD handle : bass_channel_handles()) {
    std::shared_ptr<cBassChannel> channel = bass_channel(handle);
    // The list holds playback channels too, and the cast singles out the recordings. It also gives
    // null for a null channel, so a handle freed since the list was copied is skipped.
    if (!std::dynamic_pointer_cast<cBassRecord>(channel)) continue;
    cBassChannel::freeHandle(handle);
  }
  bass_set_record_initialised(false);
  return bass_ok(TRUE);
}

// A negative volume leaves the level as it is.
BOOL BASS_RecordSetInput(int input, DWORD, float volume) {
  if (!bass_record_initialised()) return bass_fail(BASS_ERROR_INIT, FALSE);
  if (input < -1 || input > 0) return bass_fail(BASS_ERROR_ILLPARAM, FALSE);
  // No recording handle is involved: the level is set for the class, not for one channel.
  if (volume >= 0) cBassRecord::setVolume(volume);
  return bass_ok(TRUE);
}

HRECORD BASS_RecordStart(DWORD freq, DWORD chans, DWORD, RECORDPROC* proc, void* user) {
  if (!bass_record_initialised()) return bass_fail(BASS_ERROR_INIT, HRECORD{0});
  // Mono or stereo only. Zero channels would make a frame 0 bytes long, and the rounding to whole
  // frames in cBassChannel divides by that size.
  if (freq == 0 || chans == 0 || chans > 2) return bass_fail(BASS_ERROR_FORMAT, HRECORD{0});
  return cBassRecord::start(freq, chans, proc, user);
}
