/*
 * Keeps the master volume and source mode in two globals and sends changes to the codec through
 * sound_bridge(). Setting and restoring the volume both end in storeVolume, which keeps the
 * program's byte and the bridge's two bytes equal.
 */
#include "sound/volume/sound_volume.h"

#include "app/log/sdlog.h"
#include "app/settings/cSettingsRuntime.h"
#include "sound/volume/cSoundBridge.h"

#include <algorithm>

std::uint8_t g_master_volume = 0;
int g_sound_source = eSourceNormal;

namespace {

constexpr int kStartVolume = 15;

// The one path by which the volume changes: the program's byte, both bridge bytes, the codec.
void storeVolume(unsigned volume)
{
  // Limited before the cast: 256 narrowed first would become 0 instead of 24.
  const auto byte = static_cast<std::uint8_t>(std::min(volume, kMaxSoundVolume));
  g_master_volume = byte;
  sound_bridge().setVolumeBytes(byte, byte);
  sound_bridge().UpdateVolumeRegisters();
}

}  // namespace

void ApplySoundVolume()
{
  sound_bridge().UpdateVolumeRegisters();
}

void SetSoundVolume(unsigned volume, bool force)
{
  // Limited before the comparison, so 30 at volume 24 counts as unchanged.
  volume = std::min(volume, kMaxSoundVolume);
  if (!force && volume == g_master_volume) return;
  storeVolume(volume);
}

void SaveSoundVolume()
{
  cSettingsRuntime::getInstance(true)->setInt("sound_volume", g_master_volume, false);
}

void RestoreSoundVolume()
{
  cSettingsRuntime* settings = cSettingsRuntime::getInstance(true);
  // Clamped while still signed: a stored -3 becomes 0, where an unsigned limit would make it 24.
  int volume = std::clamp(settings->getInt("sound_volume", kStartVolume), 0, static_cast<int>(kMaxSoundVolume));
  if (settings->getInt("keep_volume", 0) <= 0) volume = kStartVolume;
  // Skips the unchanged test, so the codec gets its bytes even when the volume equals the current
  // one.
  storeVolume(static_cast<unsigned>(volume));
}

void SoundSelectSource(int mode)
{
  if (mode == eSourceLineIn) {
    SoundSelectLineIn();
    return;
  }
  sound_bridge().audioSetPassThrough(false);
  if (mode == eSourceNormal) {
    g_sound_source = eSourceNormal;
    return;
  }
  sdlog_assert_failed(__FILE__, __LINE__, "mode == eSourceNormal || mode == eSourceLineIn");
  sdlog_error("SoundSelectSource: unknown value enMaxMode: %d", mode);
}

void SoundSelectLineIn()
{
  cSoundBridge& bridge = sound_bridge();
  bridge.UpdateVolumeRegisters();
  bridge.audioSelectRecord(1);
  // Asked as the codec expects before pass-through; the answer changes nothing.
  bridge.audioIsLineInJack();
  bridge.audioSetPassThrough(true);
  g_sound_source = eSourceLineIn;
}

int SoundSourceReset()
{
  const int previous = g_sound_source;
  sound_bridge().audioSetPassThrough(false);
  g_sound_source = eSourceNormal;
  return previous;
}
