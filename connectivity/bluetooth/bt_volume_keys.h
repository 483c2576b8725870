// The headset's volume keys act on the device's master volume.
#pragma once

// AVRCP operation ids of the two volume keys.
constexpr int kBtAvrcpVolumeUp = 0x41;
constexpr int kBtAvrcpVolumeDown = 0x42;

// Applies a volume key; true when `id` was one (handled, even when the volume stays).
bool bt_volume_key(int id);
