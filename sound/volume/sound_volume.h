// The device's master output volume (0..24), kept here, stored in the settings at shutdown
// and restored at start-up, and the sound source: the player's output or the line input
// passed through to the outputs. Changes reach the codec through the sound bridge.
#pragma once

#include <cstdint>

// Sound source modes.
enum enMaxMode {
  eSourceNormal = 0,
  eSourceLineIn = 1,
};

// The current master volume, 0..24.
extern std::uint8_t g_master_volume;
// The current source mode (enMaxMode).
extern int g_sound_source;

// The highest volume byte.
constexpr unsigned kMaxSoundVolume = 24;

// Sends the bridge's volume bytes to the codec.
void ApplySoundVolume();

// Sets the volume (above 24: 24) into the master volume and both bridge bytes and sends it;
// without force an unchanged value sends nothing.
void SetSoundVolume(unsigned volume, bool force);

// Stores the master volume as "sound_volume" without flushing the settings.
void SaveSoundVolume();

// Sets the start-up volume: "sound_volume" when "keep_volume" is 1 or more, else 15.
void RestoreSoundVolume();

// 0: pass-through off; 1: line-in pass-through; another value switches pass-through off,
// keeps the mode and is logged.
void SoundSelectSource(int mode);

// Switches the line input through to the outputs.
void SoundSelectLineIn();

// Switches pass-through off and returns the mode it was in, for the caller to restore.
int SoundSourceReset();
