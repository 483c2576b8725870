/*
 * Connects the keyboard code to the sound functions; the volume is set without force, so a key
 * press at the limit sends nothing.
 */
#include "sound/volume/volume_hooks.h"

#include "sound/signals/signals.h"
#include "sound/volume/eq_presets.h"
#include "sound/volume/sound_volume.h"

void sound_fill_keyboard_hooks(KeyboardHooks& hooks)
{
  hooks.requestKeyClick = &ClickRequest;
  hooks.currentVolume = [] { return static_cast<unsigned>(g_master_volume); };
  hooks.setVolume = [](unsigned volume) { SetSoundVolume(volume, false); };
  hooks.applyEqualiser = &ApplyEqPreset;
}
