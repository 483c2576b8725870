// Decoding of one audio stream with FFmpeg over a byte source: the format is probed from the
// data, the output is 16-bit interleaved PCM at the stream's own rate and channel count.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/bass/cBassReader.h"

struct AVFormatContext;
struct AVIOContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;
struct sFfmpegApi;

class cBassDecoder {
public:
  // Opens and probes the source on the calling thread; null with the BASS error in `error`
  // (the reader is then dropped without being closed).
  static std::unique_ptr<cBassDecoder> open(std::unique_ptr<cBassReader> reader, int& error);
  ~cBassDecoder();

  // Sample rate and channel count of the decoded PCM.
  DWORD freq() const { return m_freq; }
  DWORD chans() const { return m_chans; }

  // Length in bytes of the decoded PCM; -1 while unknown.
  int64_t length() const { return m_length; }

  // Average bitrate in kilobits per second.
  float bitrate() const { return m_bitrate; }

  // Size of the source in bytes (0 when unknown).
  uint64_t fileSize() { return m_reader->size(); }

  // Byte position of the next decoded byte.
  uint64_t position() const { return m_position; }

  // Decodes up to `size` bytes (whole sample frames). Returns the count; 0 at the end; -1 when
  // a wait for data was broken off by interrupt(). Waits while the source has no data yet.
  long read(uint8_t* out, size_t size);

  // Moves to a byte position; false when the source cannot get there.
  bool seek(uint64_t position);

  // Breaks off a wait for data (a seek or the freeing of the stream follows); the next seek
  // clears it.
  void interrupt();

  // Called when a read finds the source without data (the stream stalls).
  void setStallHook(std::function<void()> hook) { m_stallHook = std::move(hook); }

  // Whether the decoder is waiting for the source's data.
  bool waiting() const { return m_waiting; }

  // Hands the source back to its owner (user close procedure).
  void closeSource() { m_reader->close(); }

private:
  explicit cBassDecoder(std::unique_ptr<cBassReader> reader);
  int openInput();
  void measure();
  bool decodeFrame();
  bool convertFrame();
  bool seekByDecoding(uint64_t frame);
  static int readPacket(void* opaque, uint8_t* buffer, int size);
  static int64_t seekPacket(void* opaque, int64_t offset, int whence);

  std::unique_ptr<cBassReader> m_reader;
  const sFfmpegApi* m_ff;  // null when the libraries could not be loaded
  AVIOContext* m_io = nullptr;
  AVFormatContext* m_format = nullptr;
  AVCodecContext* m_codec = nullptr;
  AVFrame* m_frame = nullptr;
  AVPacket* m_packet = nullptr;
  SwrContext* m_swr = nullptr;
  int m_stream = -1;
  DWORD m_freq = 0;
  DWORD m_chans = 0;
  std::atomic<int64_t> m_length{-1};
  float m_bitrate = 0;
  uint64_t m_position = 0;
  bool m_probing = false;
  bool m_bounded = false;  // the headers are read: reading without frames is bounded
  bool m_seeked = false;
  bool m_draining = false;
  bool m_ended = false;
  bool m_interrupted = false;
  // The source held no decodable audio for too long (the zeros of an interrupted download):
  // the stream ends there.
  bool m_damaged = false;
  uint64_t m_readWithoutFrame = 0;  // bytes read from the source since the last decoded frame
  int64_t m_nextFrame = -1;   // sample frame of the next decoded frame; -1 before the first
  uint64_t m_skipUntil = 0;   // frames before this one are dropped (exact seeking)
  std::vector<uint8_t> m_pending;
  size_t m_pendingOffset = 0;
  std::function<void()> m_stallHook;
  std::atomic<bool> m_waiting{false};
  std::atomic<bool> m_interrupt{false};
  std::mutex m_waitMutex;
  std::condition_variable m_waitWake;
};
