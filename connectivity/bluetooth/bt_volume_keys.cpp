/*
 * Translates the headset's two volume keys into single steps of the master volume, bounded at both
 * ends.
 */
#include "connectivity/bluetooth/bt_volume_keys.h"

#include "app/log/sdlog.h"
#include "sound/volume/sound_volume.h"

#include <algorithm>

namespace {

// The headset's key stops one step below the device's own maximum.
constexpr unsigned kHeadsetMaxVolume = 23;

void volumeUp()
{
  const unsigned volume = g_master_volume;
  // A volume already above 23, set on the device itself, stays as it is; 22 still rises to 23.
  if (volume >= kHeadsetMaxVolume) {
    sdlog_message("BT AVRCP volume up ignored: already at max %u", volume);
    return;
  }
  const unsigned raised = std::min(volume + 1, kMaxSoundVolume);
  if (raised != volume) SetSoundVolume(raised, false);
  sdlog_message("BT AVRCP volume up: %u -> %u", volume, raised);
}

void volumeDown()
{
  const unsigned volume = g_master_volume;
  // The volume is unsigned, so a step down from 0 would wrap to a huge number.
  if (volume == 0) {
    sdlog_message("BT AVRCP volume down ignored: already at min");
    return;
  }
  SetSoundVolume(volume - 1, false);
  sdlog_message("BT AVRCP volume down: %u -> %u", volume, volume - 1);
}

}  // namespace

bool bt_volume_key(int id)
{
  if (id == kBtAvrcpVolumeUp) {
    volumeUp();
    return true;
  }
  if (id == kBtAvrcpVolumeDown) {
    volumeDown();
    return true;
  }
  return false;
}
