/*
 * Turns the bytes of a cBassReader into 16-bit PCM by running FFmpeg over two callbacks,
 * readPacket and seekPacket. After openInput has probed the source, read copies from m_pending and
 * lets decodeFrame refill it, and that passes each decoded frame through convertFrame. A seek sets
 * the demuxer near the target and stores the exact frame in m_skipUntil; later reads drop what
 * lies before it. Reads and seeks share plain members and must not overlap, whereas interrupt can
 * come from another thread, since it touches only an atomic flag and the wait's mutex and
 * condition.
 */
#include "platform/bass/cBassDecoder.h"

#include "platform/bass/ffmpeg_api.h"

#include <chrono>
#include <cstring>

namespace {

constexpr int kIoBufferSize = 32768;

// What a stream may read without a decoded frame before it is taken as damaged and ended.
// FFmpeg's MP3 (and other) parsers keep every byte they read while they find no frame in it,
// and av_read_frame does not return until they do: the zeros that an interrupted,
// pre-allocated download leaves would all be read into memory. Real streams put far less
// between two frames (frames are a few kilobytes, tags inside a stream rarely larger).
constexpr uint64_t kMaxBytesWithoutFrame = 512 * 1024;

// Raw PCM containers (WAV and the like) may declare more data than the file holds.
bool isRawPcm(AVCodecID id) { return id >= AV_CODEC_ID_PCM_S16LE && id < AV_CODEC_ID_ADPCM_IMA_QT; }

} // namespace

cBassDecoder::cBassDecoder(std::unique_ptr<cBassReader> reader)
    : m_reader(std::move(reader)), m_ff(ffmpeg_api()) {}

std::unique_ptr<cBassDecoder> cBassDecoder::open(std::unique_ptr<cBassReader> reader, int& error) {
  std::unique_ptr<cBassDecoder> decoder(new cBassDecoder(std::move(reader)));
  error = decoder->openInput();
  if (error != 0) return nullptr;
  return decoder;
}

// Also cleans up after an openInput that failed halfway, since the free functions accept null
// pointers. The format context goes before m_io, which it reads through. With custom I/O FFmpeg
// leaves both the I/O context and its buffer to us, and the buffer is taken from m_io because
// FFmpeg may have replaced the one first allocated.
cBassDecoder::~cBassDecoder() {
  if (!m_ff) return;
  m_ff->swr_free(&m_swr);
  m_ff->av_packet_free(&m_packet);
  m_ff->av_frame_free(&m_frame);
  m_ff->avcodec_free_context(&m_codec);
  m_ff->avformat_close_input(&m_format);
  if (m_io) m_ff->av_freep(&m_io->buffer);
  m_ff->avio_context_free(&m_io);
}

// FFmpeg's read callback. The reader's answer is a count when positive, no data yet when 0, and
// the end or a failure when negative. On 0 it stays in the loop until data, the end or an
// interrupt comes, so a slow source is not mistaken for a finished one.
int cBassDecoder::readPacket(void* opaque, uint8_t* buffer, int size) {
  auto* self = static_cast<cBassDecoder*>(opaque);
  bool stalled = false;
  for (;;) {
    if (self->m_damaged) return AVERROR_EOF;
    long got = self->m_reader->read(buffer, static_cast<size_t>(size));
    // While probing, data that has not arrived is not waited for: the probe judges what is there.
    if (got == 0 && self->m_probing) return AVERROR_EOF;
    if (got > 0 && self->m_bounded) {
      self->m_readWithoutFrame += static_cast<uint64_t>(got);
      // If reads come in full 32768-byte blocks, the 16th brings the count to exactly 524288,
      // which still passes, and the 17th ends the stream.
      if (self->m_readWithoutFrame > kMaxBytesWithoutFrame) {
        // The parser then hands on what it holds, and the stream ends where its audio did.
        self->m_damaged = true;
        self->m_waiting = false;
        return AVERROR_EOF;
      }
    }
    if (got != 0 || self->m_interrupt) {
      self->m_waiting = false;
      if (got > 0) return static_cast<int>(got);
      return got < 0 ? AVERROR_EOF : AVERROR_EXIT;
    }
    // The hook runs once per wait, not at every 10 ms look, and before the wait mutex is taken.
    if (!stalled) {
      stalled = true;
      self->m_waiting = true;
      if (self->m_stallHook) self->m_stallHook();
    }
    // Nothing tells us when data arrives: look again shortly, or at once when interrupted.
    std::unique_lock<std::mutex> lock(self->m_waitMutex);
    self->m_waitWake.wait_for(lock, std::chrono::milliseconds(10),
                              [self] { return self->m_interrupt.load(); });
  }
}

// FFmpeg's seek callback: returns the new absolute position, or -1. AVSEEK_SIZE asks for the size
// without moving, and an unknown size (0) is answered with -1, as is a seek relative to the end.
int64_t cBassDecoder::seekPacket(void* opaque, int64_t offset, int whence) {
  cBassReader& reader = *static_cast<cBassDecoder*>(opaque)->m_reader;
  // The force bit may be combined with any whence value and would spoil the comparisons below.
  whence &= ~AVSEEK_FORCE;
  int64_t size = static_cast<int64_t>(reader.size());
  if (whence == AVSEEK_SIZE) return size > 0 ? size : -1;
  int64_t target = offset;
  if (whence == SEEK_CUR) target += static_cast<int64_t>(reader.position());
  else if (whence == SEEK_END) {
    if (size <= 0) return -1;
    target += size;
  } else if (whence != SEEK_SET) {
    return -1;
  }
  if (target < 0) return -1;
  return reader.seek(static_cast<uint64_t>(target)) ? target : -1;
}

// Returns 0 or a BASS error code. On an error whatever was allocated stays in the members for the
// destructor to free.
int cBassDecoder::openInput() {
  // Without the libraries no format can be recognised, as with BASS lacking its plug-ins.
  if (!m_ff) return BASS_ERROR_FILEFORM;
  auto* buffer = static_cast<uint8_t*>(m_ff->av_malloc(kIoBufferSize));
  if (!buffer) return BASS_ERROR_MEM;
  bool seekable = m_reader->seekable();
  m_io = m_ff->avio_alloc_context(buffer, kIoBufferSize, 0, this, readPacket, nullptr,
                            seekable ? seekPacket : nullptr);
  // Until the I/O context exists nothing else owns the buffer, so it is freed here by hand.
  if (!m_io) {
    m_ff->av_free(buffer);
    return BASS_ERROR_MEM;
  }
  m_io->seekable = seekable ? AVIO_SEEKABLE_NORMAL : 0;
  m_format = m_ff->avformat_alloc_context();
  if (!m_format) return BASS_ERROR_MEM;
  m_format->pb = m_io;
  m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
  m_probing = true;
  // On failure FFmpeg frees the format context itself and nulls m_format; m_io is left for the
  // destructor.
  if (m_ff->avformat_open_input(&m_format, "", nullptr, nullptr) < 0) return BASS_ERROR_FILEFORM;
  auto dataStart = static_cast<uint64_t>(m_ff->avio_seek(m_io, 0, SEEK_CUR));
  // Headers (tags with pictures, an MP4's index) may be large; from here on frames follow.
  m_bounded = true;
  int probed = m_ff->avformat_find_stream_info(m_format, nullptr);
  m_probing = false;
  // While probing, readPacket reports the end whenever data has merely not arrived. FFmpeg
  // remembers that end in the I/O context, so without this reset playback would stop there.
  m_io->eof_reached = 0;
  m_io->error = 0;
  if (probed < 0) return BASS_ERROR_FILEFORM;

  const AVCodec* codec = nullptr;
  m_stream = m_ff->av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (m_stream == AVERROR_DECODER_NOT_FOUND) return BASS_ERROR_CODEC;
  if (m_stream < 0) return BASS_ERROR_FILEFORM;
  // Lets the demuxer drop the packets of other streams, such as cover pictures; decodeFrame still
  // checks the stream index.
  for (unsigned i = 0; i < m_format->nb_streams; ++i)
    if (static_cast<int>(i) != m_stream) m_format->streams[i]->discard = AVDISCARD_ALL;

  m_codec = m_ff->avcodec_alloc_context3(codec);
  if (!m_codec) return BASS_ERROR_MEM;
  if (m_ff->avcodec_parameters_to_context(m_codec, m_format->streams[m_stream]->codecpar) < 0)
    return BASS_ERROR_CODEC;
  // Only a request: a decoder that can deliver S16 spares convertFrame the conversion, the others
  // keep their own format.
  m_codec->request_sample_fmt = AV_SAMPLE_FMT_S16;
  if (m_ff->avcodec_open2(m_codec, codec, nullptr) < 0) return BASS_ERROR_CODEC;
  m_freq = static_cast<DWORD>(m_codec->sample_rate);
  m_chans = static_cast<DWORD>(m_codec->ch_layout.nb_channels);
  if (m_freq == 0 || m_chans == 0) return BASS_ERROR_FORMAT;

  m_frame = m_ff->av_frame_alloc();
  m_packet = m_ff->av_packet_alloc();
  if (!m_frame || !m_packet) return BASS_ERROR_MEM;
  // Decoding from the start counts frames from 0, without looking at timestamps; -1 would make
  // convertFrame use them.
  m_nextFrame = 0;
  m_readWithoutFrame = 0;
  measure();
  if (m_length < 0 || !isRawPcm(m_codec->codec_id)) return 0;
  uint64_t fileSize = m_reader->size();
  if (fileSize <= dataStart) return 0;
  int bytesPerFrame = m_ff->av_get_bits_per_sample(m_codec->codec_id) / 8 * static_cast<int>(m_chans);
  if (bytesPerFrame <= 0) return 0;
  // Raw PCM has a fixed size per frame, so the file size limits the length. For 24-bit stereo a
  // frame takes 24 / 8 * 2 = 6 bytes: 6000 bytes of data hold 1000 frames, which come out as 1000
  // * 2 * 2 = 4000 bytes of 16-bit PCM.
  int64_t held = static_cast<int64_t>((fileSize - dataStart) / bytesPerFrame) * m_chans * 2;
  if (held < m_length) m_length = held;
  return 0;
}

// Prefers the stream's own duration to the container's. Ten seconds at 44100 Hz in stereo are
// 441000 frames, hence a length of 1764000 bytes. If no bitrate is declared it is averaged over
// the file: 160000 bytes for those frames give 160000 * 8 * 44100 / 441000 = 128000 bits per
// second, stored as 128.
void cBassDecoder::measure() {
  const AVStream* stream = m_format->streams[m_stream];
  const AVRational perFrame{1, static_cast<int>(m_freq)};
  int64_t frames = -1;
  if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
    frames = m_ff->av_rescale_q(stream->duration, stream->time_base, perFrame);
  else if (m_format->duration != AV_NOPTS_VALUE && m_format->duration > 0)
    frames = m_ff->av_rescale_q(m_format->duration, AV_TIME_BASE_Q, perFrame);
  m_length = frames >= 0 ? frames * m_chans * 2 : -1;

  int64_t bitsPerSecond = stream->codecpar->bit_rate;
  if (bitsPerSecond <= 0) bitsPerSecond = m_format->bit_rate;
  uint64_t fileSize = m_reader->size();
  if (bitsPerSecond <= 0 && frames > 0 && fileSize > 0)
    bitsPerSecond = static_cast<int64_t>(fileSize * 8 * m_freq / static_cast<uint64_t>(frames));
  m_bitrate = static_cast<float>(bitsPerSecond) / 1000.0f;
}

long cBassDecoder::read(uint8_t* out, size_t size) {
  size_t frameBytes = m_chans * 2;
  // Keeps to whole sample frames: in stereo a request for 1023 bytes becomes 1020.
  size -= size % frameBytes;
  size_t done = 0;
  while (done < size) {
    if (m_pendingOffset < m_pending.size()) {
      size_t n = std::min(size - done, m_pending.size() - m_pendingOffset);
      memcpy(out + done, m_pending.data() + m_pendingOffset, n);
      m_pendingOffset += n;
      done += n;
      continue;
    }
    if (m_ended || m_interrupted || !decodeFrame()) break;
  }
  m_position += done;
  // Once everything has been decoded from the start, the byte count is the true length and
  // replaces the estimate. After a seek the position rests on timestamps, so the estimate is kept.
  if (m_ended && m_pendingOffset >= m_pending.size() && !m_seeked)
    m_length = static_cast<int64_t>(m_position);
  // PCM gathered before the interrupt is returned first; the following call gets the -1, as
  // m_interrupted stays set until a seek.
  if (done == 0 && m_interrupted) return -1;
  return static_cast<long>(done);
}

// Pulls frames from the codec and feeds it a packet whenever it asks for one with EAGAIN. Returns
// true once m_pending holds new PCM, and false after setting m_ended or m_interrupted.
bool cBassDecoder::decodeFrame() {
  for (;;) {
    int result = m_ff->avcodec_receive_frame(m_codec, m_frame);
    if (result == 0) {
      m_readWithoutFrame = 0;
      bool kept = convertFrame();
      m_ff->av_frame_unref(m_frame);
      if (kept) return true;
      continue;
    }
    if (result != AVERROR(EAGAIN) || m_draining) {
      m_ended = true;
      return false;
    }
    result = m_ff->av_read_frame(m_format, m_packet);
    // Checked before the end of data, because an interrupt must leave the stream resumable by a
    // seek and must not start draining.
    if (result < 0 && (result == AVERROR_EXIT || m_interrupt)) {
      m_interrupted = true;
      return false;
    }
    if (result < 0) {
      // A null packet makes the codec give out the frames it still holds back; m_draining then
      // turns its next refusal into the end.
      m_ff->avcodec_send_packet(m_codec, nullptr);
      m_draining = true;
      continue;
    }
    // A packet the codec refuses is skipped, as a damaged frame would be.
    if (m_packet->stream_index == m_stream) m_ff->avcodec_send_packet(m_codec, m_packet);
    m_ff->av_packet_unref(m_packet);
  }
}

// Puts the frame into m_pending as S16 with m_chans channels; false means nothing of it is to be
// played.
bool cBassDecoder::convertFrame() {
  int count = m_frame->nb_samples;
  int64_t first = m_nextFrame;
  if (first < 0) {
    // After a seek the timestamps say where the decoder landed.
    const AVStream* stream = m_format->streams[m_stream];
    int64_t pts = m_frame->best_effort_timestamp;
    int64_t origin = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    first = pts == AV_NOPTS_VALUE
                ? static_cast<int64_t>(m_skipUntil)
                : m_ff->av_rescale_q(pts - origin, stream->time_base, AVRational{1, static_cast<int>(m_freq)});
  }
  m_nextFrame = first + count;
  // With m_skipUntil 10000 and a frame of 1152 samples starting at 9216, 784 are dropped: in
  // stereo reading starts at byte 3136 and 368 samples remain. A frame wholly before the target is
  // discarded.
  int64_t drop = std::clamp<int64_t>(static_cast<int64_t>(m_skipUntil) - first, 0, count);
  if (drop == count || count <= 0) return false;

  size_t frameBytes = m_chans * 2;
  m_pending.resize(static_cast<size_t>(count) * frameBytes);
  m_pendingOffset = static_cast<size_t>(drop) * frameBytes;
  bool sameChannels = m_frame->ch_layout.nb_channels == static_cast<int>(m_chans);
  if (m_frame->format == AV_SAMPLE_FMT_S16 && sameChannels) {
    memcpy(m_pending.data(), m_frame->data[0], m_pending.size());
    return true;
  }
  AVChannelLayout outLayout{};  // copying into it first releases what it holds
  if (sameChannels) m_ff->av_channel_layout_copy(&outLayout, &m_frame->ch_layout);
  else m_ff->av_channel_layout_default(&outLayout, static_cast<int>(m_chans));
  // The resampler is set up anew for each frame, so a change of format or layout within the stream
  // is followed. Input and output rates are equal, so count samples go in and count come out.
  m_ff->swr_free(&m_swr);
  int made = m_ff->swr_alloc_set_opts2(&m_swr, &outLayout, AV_SAMPLE_FMT_S16, m_frame->sample_rate,
                                 &m_frame->ch_layout, static_cast<AVSampleFormat>(m_frame->format),
                                 m_frame->sample_rate, 0, nullptr);
  m_ff->av_channel_layout_uninit(&outLayout);
  uint8_t* target = m_pending.data();
  if (made < 0 || m_ff->swr_init(m_swr) < 0 ||
      m_ff->swr_convert(m_swr, &target, count, const_cast<const uint8_t**>(m_frame->extended_data), count) < 0) {
    m_pending.clear();
    m_pendingOffset = 0;
    return false;
  }
  return true;
}

// The flag is set before the mutex is taken, so a waiter either sees it in its check or is already
// asleep when the notification comes.
void cBassDecoder::interrupt() {
  m_interrupt = true;
  std::lock_guard<std::mutex> lock(m_waitMutex);
  m_waitWake.notify_all();
}

// Rounds down to a whole frame and clears the interrupt even when no move is needed. A source that
// cannot seek can only go forward, by decoding and throwing away.
bool cBassDecoder::seek(uint64_t position) {
  m_interrupt = false;
  m_interrupted = false;
  size_t frameBytes = m_chans * 2;
  uint64_t frame = position / frameBytes;
  uint64_t current = m_position / frameBytes;
  if (m_length >= 0 && position > static_cast<uint64_t>(m_length)) return false;
  if (frame == current) return true;
  if (!m_reader->seekable()) return frame > current && seekByDecoding(frame);

  const AVStream* stream = m_format->streams[m_stream];
  int64_t origin = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
  int64_t stamp = origin + m_ff->av_rescale_q(static_cast<int64_t>(frame), AVRational{1, static_cast<int>(m_freq)},
                                        stream->time_base);
  m_io->error = 0;
  m_io->eof_reached = 0;
  // A seek may land in the audio again; one into the damage ends there once more.
  m_damaged = false;
  m_readWithoutFrame = 0;
  // The backward flag lands at or before the target, so that convertFrame can cut to the exact
  // frame.
  if (m_ff->av_seek_frame(m_format, m_stream, stamp, AVSEEK_FLAG_BACKWARD) < 0)
    return frame > current && seekByDecoding(frame);
  // Drops frames from the old place and lets the codec take packets again after draining.
  m_ff->avcodec_flush_buffers(m_codec);
  m_pending.clear();
  m_pendingOffset = 0;
  m_draining = false;
  m_ended = false;
  m_seeked = true;
  m_nextFrame = -1;
  m_skipUntil = frame;
  m_position = frame * frameBytes;
  return true;
}

// Goes forward through read, which advances m_position; the last request is cut to the remainder
// so the target is not overshot. If the data ends or the wait is interrupted, the position stays
// where it got to.
bool cBassDecoder::seekByDecoding(uint64_t frame) {
  uint64_t target = frame * m_chans * 2;
  std::vector<uint8_t> scrap(65536);
  while (m_position < target) {
    long got = read(scrap.data(), static_cast<size_t>(std::min<uint64_t>(scrap.size(), target - m_position)));
    if (got <= 0) return false;
  }
  return true;
}
