// The sounds built into the program: the eight signal sounds and the key click, as complete
// WAV images (mono, 16-bit, 22050 Hz; a 44-byte header, the data chunk, a trailing chunk),
// made once from their tone recipes on first use and kept for the whole run.
#pragma once

#include <cstdint>
#include <span>

// Byte sizes of the images' parts.
constexpr unsigned kWavHeaderBytes = 44;
constexpr unsigned kSignalTrailerBytes = 62;
constexpr unsigned kClickImageBytes = 1316;
constexpr unsigned kClickDataBytes = 1114;

// The image of a signal as 16-bit words (half the file size); empty for a signal without sound.
std::span<const std::uint16_t> signal_image(int signal);

// The key-click image as bytes.
std::span<const std::uint8_t> key_click_image();
