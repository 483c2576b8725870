/*
 * Binds functions of the FLAC encoder and the WebRTC resampler at run time, so that callers reach
 * them through tables of function pointers. The first call of an accessor opens its library, looks
 * up each function by name and keeps the finished table in a static; later calls return the same
 * pointer. A table is handed out complete or not at all, so callers must check for null.
 */
#include "internet/speech/speech_codecs.h"

#include "app/log/sdlog.h"
#include "platform/dynlib/dynlib.h"

#include <memory>

namespace {

// The sonames of the versions the headers describe.
constexpr const char* kSpeechFlacSoname = "libFLAC.so.12";
constexpr const char* kSpeechWebRtcSoname = "libwebrtc_audio_processing.so.1";

std::unique_ptr<const sSpeechFlacApi> loadSpeechFlac()
{
  void* library = dynlib_open(kSpeechFlacSoname);
  auto api = std::make_unique<sSpeechFlacApi>();
  // The chain stops at the first failure: a null library is not searched, and one missing function
  // gives up the whole table. Another function needs both a field in the struct and a link in this
  // chain.
  const bool bound = library && dynlib_bind(library, "FLAC__stream_encoder_new", api->encoderNew) &&
                     dynlib_bind(library, "FLAC__stream_encoder_delete", api->encoderDelete) &&
                     dynlib_bind(library, "FLAC__stream_encoder_set_verify", api->setVerify) &&
                     dynlib_bind(library, "FLAC__stream_encoder_set_compression_level", api->setCompressionLevel) &&
                     dynlib_bind(library, "FLAC__stream_encoder_set_channels", api->setChannels) &&
                     dynlib_bind(library, "FLAC__stream_encoder_set_bits_per_sample", api->setBitsPerSample) &&
                     dynlib_bind(library, "FLAC__stream_encoder_set_sample_rate", api->setSampleRate) &&
                     dynlib_bind(library, "FLAC__stream_encoder_set_total_samples_estimate",
                                 api->setTotalSamplesEstimate) &&
                     dynlib_bind(library, "FLAC__stream_encoder_init_file", api->initFile) &&
                     dynlib_bind(library, "FLAC__stream_encoder_process_interleaved", api->processInterleaved) &&
                     dynlib_bind(library, "FLAC__stream_encoder_finish", api->finish);
  if (bound) return api;
  sdlog_error("%s: %s is missing or incomplete", "speech_flac_api", kSpeechFlacSoname);
  return nullptr;
}

std::unique_ptr<const sSpeechResamplerApi> loadSpeechResampler()
{
  void* library = dynlib_open(kSpeechWebRtcSoname);
  auto api = std::make_unique<sSpeechResamplerApi>();
  const bool bound = library && dynlib_bind(library, "WebRtcSpl_ResetResample48khzTo16khz", api->reset) &&
                     dynlib_bind(library, "WebRtcSpl_Resample48khzTo16khz", api->resample);
  if (bound) return api;
  sdlog_error("%s: %s is missing or incomplete", "speech_resampler_api", kSpeechWebRtcSoname);
  return nullptr;
}

}  // namespace

const sSpeechFlacApi* speech_flac_api()
{
  // The library stays loaded for the life of the process.
  static const std::unique_ptr<const sSpeechFlacApi> api = loadSpeechFlac();
  return api.get();
}

const sSpeechResamplerApi* speech_resampler_api()
{
  // Runs once, even when first calls coincide. A failure is kept as null and not tried again while
  // the program runs.
  static const std::unique_ptr<const sSpeechResamplerApi> api = loadSpeechResampler();
  return api.get();
}
