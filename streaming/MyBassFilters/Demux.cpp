#include "streaming/MyBassFilters/Demux.h"

#include <cinttypes>
#include <cstring>
#include <new>

Demux::Demux(FILE* input, uint16_t programme, FILE* output)
    : mInput(input), mOutput(output), mProgramme(programme) {
  mBuffer = new (std::nothrow) unsigned char[kBufferCapacity + 1];
  if (mBuffer == nullptr) {
    std::printf("[DEMUX] alloc AV buffer failed\n");
    return;
  }
  mReadPointer = mEndPointer = mBuffer;
  TSDemux::setDebugLevel(2);
  mContext = new TSDemux::AVContext(this, 0, programme);
}

Demux::~Demux() {
  delete mContext;
  if (mBuffer != nullptr) {
    std::printf("[DEMUX] free AV buffer: allocated size was %u\n", static_cast<unsigned>(kBufferCapacity));
    delete[] mBuffer;
  }
}

const unsigned char* Demux::read_at(uint64_t position, size_t n) {
  if (n > kBufferCapacity || mBuffer == nullptr) return nullptr;
  uint64_t buffered = static_cast<uint64_t>(mEndPointer - mBuffer);
  if (position < mBufferPosition || position > mBufferPosition + buffered) {
    if (position > static_cast<uint64_t>(INT64_MAX) || fseeko(mInput, static_cast<off_t>(position), SEEK_SET) != 0)
      return nullptr;
    mBufferPosition = position;
    mReadPointer = mEndPointer = mBuffer;
  } else {
    mReadPointer = mBuffer + (position - mBufferPosition);
  }
  if (static_cast<size_t>(mEndPointer - mReadPointer) >= n) return mReadPointer;
  size_t remaining = static_cast<size_t>(mEndPointer - mReadPointer);
  std::memmove(mBuffer, mReadPointer, remaining);
  mBufferPosition = position;
  mReadPointer = mBuffer;
  mEndPointer = mBuffer + remaining;
  while (static_cast<size_t>(mEndPointer - mBuffer) < kBufferCapacity) {
    size_t got = std::fread(mEndPointer, 1, kBufferCapacity - static_cast<size_t>(mEndPointer - mBuffer), mInput);
    if (got == 0) break;
    mEndPointer += got;
    if (static_cast<size_t>(mEndPointer - mBuffer) >= n) return mBuffer;
  }
  // The file position now sits at the buffer's end, so a later read goes on from there.
  return nullptr;
}

bool Demux::next_stream_packet(TSDemux::STREAM_PKT* pkt) {
  TSDemux::ElementaryStream* stream = mContext->currentStream();
  return stream != nullptr && stream->nextStreamPacket(pkt);
}

void Demux::write_stream_data(const TSDemux::STREAM_PKT* pkt) {
  if (pkt->size == 0 || pkt->data == nullptr) return;
  if (std::fwrite(pkt->data, 1, pkt->size, mOutput) < pkt->size) mContext->stopDelivery(pkt->pid);
}

// Only the first audio stream: a second stream (video, another language) would be mixed into
// the one output file and make it undecodable.
void Demux::register_streams() {
  bool chosen = false;
  for (TSDemux::ElementaryStream* stream : mContext->streams()) {
    if (!chosen && stream->isAudio()) {
      mContext->startDelivery(stream->pid);
      chosen = true;
    } else if (mContext->isDelivering(stream->pid)) {
      mContext->stopDelivery(stream->pid);
    }
  }
}

void Demux::show_stream_info(uint16_t pid) {
  TSDemux::ElementaryStream* stream = mContext->streamOfPid(pid);
  if (stream == nullptr) return;
  const TSDemux::STREAM_INFO& info = stream->streamInfo;
  std::printf("[DEMUX] dump stream infos for channel %u PID %.4x\n", mContext->programmeOfPid(pid), pid);
  std::printf("  Codec name     : %s\n", stream->codecName());
  std::printf("  Language       : %s\n", info.language);
  std::printf("  Identifier     : %.8x\n",
              static_cast<unsigned>(((info.compositionId & 0xFFFF) << 16) | (info.ancillaryId & 0xFFFF)));
  std::printf("  FPS scale      : %d\n", info.fpsScale);
  std::printf("  FPS rate       : %d\n", info.fpsRate);
  std::printf("  Interlaced     : %s\n", info.interlaced ? "true" : "false");
  std::printf("  Height         : %d\n", info.height);
  std::printf("  Width          : %d\n", info.width);
  std::printf("  Aspect         : %3.3f\n", static_cast<double>(info.aspect));
  std::printf("  Channels       : %d\n", info.channels);
  std::printf("  Sample rate    : %d\n", info.sampleRate);
  std::printf("  Block align    : %d\n", info.blockAlign);
  std::printf("  Bit rate       : %d\n", info.bitRate);
  std::printf("  Bit per sample : %d\n", info.bitsPerSample);
  std::printf("\n");
}

void Demux::deliver(TSDemux::ElementaryStream* stream) {
  TSDemux::STREAM_PKT pkt;
  while (stream->nextStreamPacket(&pkt)) {
    if (pkt.streamChange) show_stream_info(pkt.pid);
    write_stream_data(&pkt);
  }
}

int Demux::Do() {
  if (mContext == nullptr) return TSDemux::AVCONTEXT_IO_ERROR;
  int status;
  while ((status = mContext->resync()) == TSDemux::AVCONTEXT_CONTINUE) {
    int result = mContext->processPacketHeader();
    if (mContext->hasStreamData()) {
      TSDemux::STREAM_PKT pkt;
      while (next_stream_packet(&pkt)) {
        if (pkt.streamChange) show_stream_info(pkt.pid);
        write_stream_data(&pkt);
      }
    }
    if (mContext->hasPayload() && result >= 0 && result != TSDemux::AVCONTEXT_DISCONTINUITY) {
      result = mContext->processPayload();
      if (result == TSDemux::AVCONTEXT_PROGRAM_CHANGE) {
        register_streams();
        for (TSDemux::ElementaryStream* stream : mContext->streams())
          if (stream->hasStreamInfo) show_stream_info(stream->pid);
      }
    }
    if (result < 0) std::printf("[DEMUX] %s: error %d\n", "Demux::Do", result);
    if (result == TSDemux::AVCONTEXT_TS_ERROR) mContext->advanceByte();
    else mContext->advancePacket();
  }
  // The PES still open at the end of the segment is whole as far as this segment goes.
  if (status == TSDemux::AVCONTEXT_IO_ERROR) {
    for (TSDemux::ElementaryStream* stream : mContext->streams()) {
      if (!mContext->isDelivering(stream->pid)) continue;
      stream->completePes();
      deliver(stream);
    }
  }
  std::printf("[DEMUX] ## %d: no sync, %d: eof, %d: ts error ##\n", TSDemux::AVCONTEXT_TS_NOSYNC,
              TSDemux::AVCONTEXT_IO_ERROR, TSDemux::AVCONTEXT_TS_ERROR);
  std::printf("[DEMUX] %s: stopped with status %d\n", "Demux::Do", status);
  return status;
}

int DemuxTsSegment(FILE* input, uint16_t programme, FILE* output) {
  Demux* demux = new Demux(input, programme, output);
  demux->Do();
  delete demux;
  return 1;
}
