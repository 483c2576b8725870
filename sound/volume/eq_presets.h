// The codec's hardware equaliser: 17 presets (0 switches it off) chosen in the settings menu,
// stored as "eq_preset" and loaded into the codec through the sound bridge at start-up, when
// the headphone jack changes and whenever the preset changes.
#pragma once

#include <array>
#include <cstdint>

constexpr int kEqPresetCount = 17;
constexpr unsigned kEqBlockBytes = 100;

// The stored preset clamped to 0..16.
int eq_preset_index();

// The message id that names a preset (0..16).
const char* eq_preset_message(int index);

// The block sent to the codec for a preset: its 50-byte record twice, little-endian words.
std::array<std::uint8_t, kEqBlockBytes> eq_preset_block(int index);

// Loads the stored preset into the codec.
void ApplyEqPreset();

// Says the stored preset's name (unless its signal replaces it).
void AnnounceEqPreset();

// The menu item's JoystickUp and JoystickDown steps round the ring of presets: store, apply,
// announce.
void EqPresetNext(int context, void* object);
void EqPresetPrevious(int context, void* object);

// The menu item's Play: says the item and the preset; true, the menu stays open.
bool EqPresetSay(int context, void* object);
