// Demultiplexing of one transport-stream segment into the download's output file: the segment
// is parsed from its own PAT, and the followed programme's first audio stream is appended.
#pragma once

#include "platform/tsdemux/tsdemux.h"
#include "streaming/MyBassFilters/TsReadWindow.h"

#include <cstdint>
#include <cstdio>

class Demux : public TSDemux::TSDemuxer, private cTsReadWindow::cRefill {
public:
  static constexpr size_t kBufferCapacity = cTsReadWindow::kCapacity;

  Demux(FILE* input, uint16_t programme, FILE* output);
  ~Demux() override;
  Demux(const Demux&) = delete;
  Demux& operator=(const Demux&) = delete;

  const unsigned char* read_at(uint64_t position, size_t n) override;
  int Do();

private:
  bool next_stream_packet(TSDemux::STREAM_PKT* pkt);
  void write_stream_data(const TSDemux::STREAM_PKT* pkt);
  void register_streams();
  void show_stream_info(uint16_t pid);
  void deliver(TSDemux::ElementaryStream* stream);
  bool refillSeek(uint64_t position) override;
  size_t refillRead(unsigned char* into, size_t room, size_t wanted) override;

  FILE* mInput;
  FILE* mOutput;
  cTsReadWindow mWindow;
  TSDemux::AVContext* mContext = nullptr;
};

// Appends the followed programme's audio of one segment file to output; always 1.
int DemuxTsSegment(FILE* input, uint16_t programme, FILE* output);
