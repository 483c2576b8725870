/*
 * Extracts audio from one MPEG transport stream segment, reading it from one open file and writing
 * the stream data to another. Do drives the work: it has the TSDemux context find each packet,
 * drains finished stream packets to the output and then processes the payload, choosing the
 * streams to deliver when the programme changes. The context is built on this object and gets its
 * input through read_at, which mWindow serves, refilling itself through refillSeek and refillRead.
 * Neither file is closed here, so both stay with the caller.
 */
#include "streaming/MyBassFilters/Demux.h"

#include <cinttypes>

Demux::Demux(FILE* input, uint16_t programme, FILE* output)
    : mInput(input), mOutput(output) {
  // Without the window no context is made; Do tests mContext for this case and answers with an I/O
  // error.
  if (!mWindow.allocate()) {
    std::printf("[DEMUX] alloc AV buffer failed\n");
    return;
  }
  TSDemux::setDebugLevel(2);
  mContext = new TSDemux::AVContext(this, 0, programme);
}

Demux::~Demux() {
  // The context refers back to this object, so it goes before the window it reads through.
  delete mContext;
  if (mWindow.allocated()) {
    std::printf("[DEMUX] free AV buffer: allocated size was %u\n", static_cast<unsigned>(kBufferCapacity));
    mWindow.release();
  }
}

const unsigned char* Demux::read_at(uint64_t position, size_t n) { return mWindow.read_at(position, n, *this); }

bool Demux::refillSeek(uint64_t position) {
  // A position above INT64_MAX would turn negative as an off_t, so it is refused before the cast.
  return position <= static_cast<uint64_t>(INT64_MAX) && fseeko(mInput, static_cast<off_t>(position), SEEK_SET) == 0;
}

// Fills as much of the room as the file can give and ignores the last argument. A short count
// stands for the end of the file and for a read error alike.
size_t Demux::refillRead(unsigned char* into, size_t room, size_t) { return std::fread(into, 1, room, mInput); }

bool Demux::next_stream_packet(TSDemux::STREAM_PKT* pkt) {
  TSDemux::ElementaryStream* stream = mContext->currentStream();
  return stream != nullptr && stream->nextStreamPacket(pkt);
}

void Demux::write_stream_data(const TSDemux::STREAM_PKT* pkt) {
  if (pkt->size == 0 || pkt->data == nullptr) return;
  // A short write, as on a full disk, stops delivery for this PID only; the loop in Do goes on
  // reading.
  if (std::fwrite(pkt->data, 1, pkt->size, mOutput) < pkt->size) mContext->stopDelivery(pkt->pid);
}

void Demux::register_streams() { ts_streams::deliverFirstAudio(*mContext); }

void Demux::show_stream_info(uint16_t pid) {
  TSDemux::ElementaryStream* stream = mContext->streamOfPid(pid);
  if (stream == nullptr) return;
  const TSDemux::STREAM_INFO& info = stream->streamInfo;
  std::printf("[DEMUX] dump stream infos for channel %u PID %.4x\n", mContext->programmeOfPid(pid), pid);
  std::printf("  Codec name     : %s\n", stream->codecName());
  std::printf("  Language       : %s\n", info.language);
  // Packs two 16-bit ids into one number: composition 1 and ancillary 2 print as 00010002.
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

// Drains a given stream as Do does for the current one; it serves the streams completed after the
// loop has ended.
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
    // A header error or a discontinuity skips the payload. Otherwise the payload's result replaces
    // the header's and decides below how far to advance.
    if (mContext->hasPayload() && result >= 0 && result != TSDemux::AVCONTEXT_DISCONTINUITY) {
      result = mContext->processPayload();
      if (result == TSDemux::AVCONTEXT_PROGRAM_CHANGE) {
        register_streams();
        for (TSDemux::ElementaryStream* stream : mContext->streams())
          if (stream->hasStreamInfo) show_stream_info(stream->pid);
      }
    }
    if (result < 0) std::printf("[DEMUX] %s: error %d\n", "Demux::Do", result);
    // After a sync error the next packet may begin at any offset, so the search moves on by a
    // single byte; other results, errors included, skip the whole packet.
    if (result == TSDemux::AVCONTEXT_TS_ERROR) mContext->advanceByte();
    else mContext->advancePacket();
  }
  // The PES still open at the end of the segment is whole as far as this segment goes.
  if (status == TSDemux::AVCONTEXT_IO_ERROR)
    ts_streams::completeOpenPes(*mContext, [this](TSDemux::ElementaryStream* stream) { deliver(stream); });
  std::printf("[DEMUX] ## %d: no sync, %d: eof, %d: ts error ##\n", TSDemux::AVCONTEXT_TS_NOSYNC,
              TSDemux::AVCONTEXT_IO_ERROR, TSDemux::AVCONTEXT_TS_ERROR);
  std::printf("[DEMUX] %s: stopped with status %d\n", "Demux::Do", status);
  return status;
}

// Returns 1 whatever Do reported; the final status appears only in the printed line.
int DemuxTsSegment(FILE* input, uint16_t programme, FILE* output) {
  Demux* demux = new Demux(input, programme, output);
  demux->Do();
  delete demux;
  return 1;
}
