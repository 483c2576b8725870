// The FLAC encoder and WebRTC's resampler, opened when a spoken search first needs them, so
// that neither library is loaded at the program's start.
#pragma once

#include "internet/speech/webrtc_resampler.h"

#include <FLAC/stream_encoder.h>

struct sSpeechFlacApi {
  decltype(&FLAC__stream_encoder_new) encoderNew;
  decltype(&FLAC__stream_encoder_delete) encoderDelete;
  decltype(&FLAC__stream_encoder_set_verify) setVerify;
  decltype(&FLAC__stream_encoder_set_compression_level) setCompressionLevel;
  decltype(&FLAC__stream_encoder_set_channels) setChannels;
  decltype(&FLAC__stream_encoder_set_bits_per_sample) setBitsPerSample;
  decltype(&FLAC__stream_encoder_set_sample_rate) setSampleRate;
  decltype(&FLAC__stream_encoder_set_total_samples_estimate) setTotalSamplesEstimate;
  decltype(&FLAC__stream_encoder_init_file) initFile;
  decltype(&FLAC__stream_encoder_process_interleaved) processInterleaved;
  decltype(&FLAC__stream_encoder_finish) finish;
};

struct sSpeechResamplerApi {
  decltype(&WebRtcSpl_ResetResample48khzTo16khz) reset;
  decltype(&WebRtcSpl_Resample48khzTo16khz) resample;
};

// Null, logged once, when the library or one of its functions is missing.
const sSpeechFlacApi* speech_flac_api();
const sSpeechResamplerApi* speech_resampler_api();
