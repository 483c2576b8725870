// Conversions of interleaved 16-bit PCM between channel counts and rates (recording from a
// WAV file of another format), and the device volume applied to played samples.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/audio/audio.h"

// `pcm` in `from` as interleaved samples of `to`: channels mixed down or copied out, the rate
// changed by linear interpolation. Same format: the samples unchanged.
std::vector<int16_t> pcm_convert(const std::vector<uint8_t>& pcm, const WAVEFORMATEX& from, const WAVEFORMATEX& to);

// Scales 16-bit samples by a device volume (low word left, high word right; even channels
// take the left level, odd ones the right).
void pcm_apply_volume(uint8_t* data, size_t bytes, uint16_t channels, DWORD volume);
