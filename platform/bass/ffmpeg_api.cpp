/*
 * Opens the four FFmpeg libraries at run time and binds the functions of sFfmpegApi by name, so
 * that decoding code calls them through one table. ffmpeg_api() runs load() on its first call and
 * keeps the resulting pointer, null included. bass_decoders_preload() goes through the same
 * static, so an early call and the first stream share one load. load() hands over a table only
 * when the libraries opened and the names were found, so a caller needs one null check, not one
 * per function.
 */
#include "platform/bass/ffmpeg_api.h"

#include "platform/bass/decoder_preload.h"

#include "platform/dynlib/dynlib.h"

#include <memory>

namespace {

// The sonames of the versions the headers describe.
constexpr const char* kAvutil = "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);
// Each library counts its major version separately, so each name takes its own macro. FFmpeg keeps
// struct layouts stable only within a major version, which is why the number must come from the
// headers compiled against.
constexpr const char* kAvcodec = "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
constexpr const char* kAvformat = "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);
constexpr const char* kSwresample = "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR);

// The libraries stay loaded for the life of the process: decoders may run until its end.
std::unique_ptr<const sFfmpegApi> load()
{
  void* util = dynlib_open(kAvutil);
  void* codec = dynlib_open(kAvcodec);
  void* format = dynlib_open(kAvformat);
  void* resample = dynlib_open(kSwresample);
  // This test comes before any binding, so dynlib_bind is not given a null handle.
  if (!util || !codec || !format || !resample) return nullptr;
  // make_unique value-initialises the struct, so the pointers start as null. A function added to
  // sFfmpegApi but not to the chain below would stay null while bound is still true, and calling
  // it would crash.
  auto api = std::make_unique<sFfmpegApi>();
  // The && chain stops at the first name that cannot be bound; the entries after it stay null.
  const bool bound =
      dynlib_bind(util, "av_log_set_level", api->av_log_set_level) && dynlib_bind(util, "av_malloc", api->av_malloc) &&
      dynlib_bind(util, "av_free", api->av_free) && dynlib_bind(util, "av_freep", api->av_freep) &&
      dynlib_bind(util, "av_frame_alloc", api->av_frame_alloc) && dynlib_bind(util, "av_frame_free", api->av_frame_free) &&
      dynlib_bind(util, "av_frame_unref", api->av_frame_unref) && dynlib_bind(util, "av_rescale_q", api->av_rescale_q) &&
      dynlib_bind(util, "av_channel_layout_copy", api->av_channel_layout_copy) &&
      dynlib_bind(util, "av_channel_layout_default", api->av_channel_layout_default) &&
      dynlib_bind(util, "av_channel_layout_uninit", api->av_channel_layout_uninit) &&
      dynlib_bind(codec, "avcodec_alloc_context3", api->avcodec_alloc_context3) &&
      dynlib_bind(codec, "avcodec_parameters_to_context", api->avcodec_parameters_to_context) &&
      dynlib_bind(codec, "avcodec_open2", api->avcodec_open2) &&
      dynlib_bind(codec, "avcodec_free_context", api->avcodec_free_context) &&
      dynlib_bind(codec, "avcodec_send_packet", api->avcodec_send_packet) &&
      dynlib_bind(codec, "avcodec_receive_frame", api->avcodec_receive_frame) &&
      dynlib_bind(codec, "avcodec_flush_buffers", api->avcodec_flush_buffers) &&
      dynlib_bind(codec, "av_get_bits_per_sample", api->av_get_bits_per_sample) &&
      dynlib_bind(codec, "av_packet_alloc", api->av_packet_alloc) && dynlib_bind(codec, "av_packet_free", api->av_packet_free) &&
      dynlib_bind(codec, "av_packet_unref", api->av_packet_unref) &&
      dynlib_bind(format, "avio_alloc_context", api->avio_alloc_context) &&
      dynlib_bind(format, "avio_context_free", api->avio_context_free) && dynlib_bind(format, "avio_seek", api->avio_seek) &&
      dynlib_bind(format, "avformat_alloc_context", api->avformat_alloc_context) &&
      dynlib_bind(format, "avformat_open_input", api->avformat_open_input) &&
      dynlib_bind(format, "avformat_find_stream_info", api->avformat_find_stream_info) &&
      dynlib_bind(format, "avformat_close_input", api->avformat_close_input) &&
      dynlib_bind(format, "av_find_best_stream", api->av_find_best_stream) &&
      dynlib_bind(format, "av_read_frame", api->av_read_frame) && dynlib_bind(format, "av_seek_frame", api->av_seek_frame) &&
      dynlib_bind(resample, "swr_alloc_set_opts2", api->swr_alloc_set_opts2) &&
      dynlib_bind(resample, "swr_init", api->swr_init) && dynlib_bind(resample, "swr_convert", api->swr_convert) &&
      dynlib_bind(resample, "swr_free", api->swr_free);
  // The partly filled table is freed here by its unique_ptr, so no caller sees it.
  if (!bound) return nullptr;
  // FFmpeg's own messages would only repeat what the error codes say.
  api->av_log_set_level(AV_LOG_QUIET);
  return api;
}

}  // namespace

// After a failed load, release() on the empty unique_ptr gives null, and the static keeps that:
// there is no second attempt.
const sFfmpegApi* ffmpeg_api()
{
  // Never destroyed: decoders of auto-freed streams may still run while the process ends.
  static const sFfmpegApi* const api = load().release();
  return api;
}

bool bass_decoders_preload()
{
  return ffmpeg_api() != nullptr;
}
