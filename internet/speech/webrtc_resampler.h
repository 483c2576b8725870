// The 48-to-16 kHz resampler of WebRTC's signal-processing library, which the audio-processing
// library exports without a public header of its own: the declarations it was built with.
#pragma once

#include <cstdint>

extern "C" {

// The resampler's filter state, kept across blocks of one recording.
struct WebRtcSpl_State48khzTo16khz {
  int32_t S_48_48[16];
  int32_t S_48_32[8];
  int32_t S_32_16[8];
};

// Samples one call takes and gives, and the 32-bit words of scratch it wants.
constexpr int kWebRtcResampleIn = 480;
constexpr int kWebRtcResampleOut = 160;
constexpr int kWebRtcResampleScratch = 496;

// Clears the state before the first block.
void WebRtcSpl_ResetResample48khzTo16khz(WebRtcSpl_State48khzTo16khz* state);

// 480 samples at 48 kHz from `in` become 160 at 16 kHz in `out`.
void WebRtcSpl_Resample48khzTo16khz(const int16_t* in, int16_t* out, WebRtcSpl_State48khzTo16khz* state,
                                    int32_t* tmpmem);
}
