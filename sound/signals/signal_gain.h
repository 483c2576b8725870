// The level of the signal sounds: the user's relative signal volume in decibels turned into a
// linear gain, and the scaled copy of a WAV image that plays at that gain.
#pragma once

#include "platform/wince/wintypes.h"

#include <cstdint>
#include <memory>
#include <string>

// The gain of a "rel_signals_vol" text: 0.5 x 10^(dB/20) with dB a decimal number clamped to
// -6..6, and 0 dB when the text is not a number.
double beep_signal_gain(const std::string& relSignalsVol);

// A copy of the image with its data chunk's samples multiplied by gain and clamped to 16 bits;
// the header and a trailing chunk stay as they are. Null when memory is short.
std::unique_ptr<std::uint16_t[]> beep_scaled_copy(const std::uint16_t* wav, DWORD words, double gain);
