// Encoding of the device image's short mono clips (help sentences, alarm melodies) at build.
#pragma once

#include <cstdint>
#include <vector>

// The MP3 of mono 16-bit samples at `rate` Hz and `bitrate` kbit/s; empty when the encoder
// refuses the pair.
std::vector<unsigned char> encode_mono_mp3(std::vector<int16_t> samples, int rate, int bitrate);
