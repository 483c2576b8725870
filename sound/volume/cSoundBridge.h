// The codec requests of the volume, sound-source and equaliser code: what the hardware bridge
// does for them (its two volume bytes and the audio requests). Start-up installs the bridge;
// until then every request fails at once and the volume bytes are only remembered.
#pragma once

#include <cstdint>

class cSoundBridge {
public:
  virtual ~cSoundBridge() = default;

  // Stores the speaker and headphone volume bytes that UpdateVolumeRegisters sends.
  virtual void setVolumeBytes(std::uint8_t speaker, std::uint8_t headphone) = 0;
  // Sends the current speaker and headphone volume bytes to the codec.
  virtual void UpdateVolumeRegisters() = 0;
  // Selects the recording input (0 microphone, 1 line input); true on success.
  virtual bool audioSelectRecord(int input) = 0;
  // Whether a line-in plug is present.
  virtual bool audioIsLineInJack() = 0;
  // Switches the line-in pass-through; true on success.
  virtual bool audioSetPassThrough(bool on) = 0;
  // Loads the 100-byte equaliser block and switches both equalisers on or off; true on success.
  virtual bool audioSetEq(const std::uint8_t* bands, bool enable) = 0;
};

// Makes `bridge` the one sound uses (null: back to the failing stand-in). Not owned.
void sound_bridge_install(cSoundBridge* bridge);

// The installed bridge; never null.
cSoundBridge& sound_bridge();
