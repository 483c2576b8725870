// The MP3 encoder of the internet radio's recording, fed with blocks of any length: the one
// encoder state of the program, kept across calls so that a block that ends inside an encoder
// frame goes on with the next one, and across a change of stream with the same format, so that
// a recording continues in one MP3 file. One recording at a time uses it; the calls may come
// from different threads.
#pragma once

#include <cstdint>
#include <vector>

// Sets the encoder up for a stream of `sampleRate` Hz with `channels` channels (`mono` when the
// stream is not stereo) at `bitrateKbps`. The encoder always takes and writes two channels: a
// mono stream is handed over with each sample doubled. An encoder already set up at the same
// rate and bit rate keeps its partial frame, so a new stream continues the same MP3 stream; any
// other set-up drops what was held, so flush before. False when Shine takes neither.
bool shine_buffered_setup(int sampleRate, int channels, bool mono, int bitrateKbps);

// Whether the encoder is set up, and for this rate and bit rate.
bool shine_buffered_is_setup();
bool shine_buffered_matches(int sampleRate, int bitrateKbps);

// Encodes `count` interleaved 16-bit stereo frames; the MP3 bytes finished so far go into `out`
// up to `capacity`, the rest of them and of the samples wait for the next call. The number of
// bytes written; 0 before set-up.
int shine_buffered_encode(const int16_t* frames, int count, uint8_t* out, int capacity);

// Ends the encoder: the held samples, padded with silence to a whole frame, are encoded and
// every byte still held is appended to `out`, the last frame complete. The encoder is not set
// up afterwards.
void shine_buffered_flush(std::vector<uint8_t>& out);
