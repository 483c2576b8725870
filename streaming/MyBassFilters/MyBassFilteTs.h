// The transforming filter for episodes that come as an MPEG-2 transport stream: its worker
// demultiplexes the download while it arrives, appends the first audio stream's frames (ADTS for
// AAC) to a temporary file and indexes each frame by its time on the 90 kHz clock.
#pragma once

#include "platform/tsdemux/tsdemux.h"
#include "streaming/MyBassFilters/MyBassFilterFileOutput.h"
#include "streaming/MyBassFilters/TsReadWindow.h"

#include <cstdint>
#include <string>

class MyBassFilteTs : public MyBassFilterFileOutput, public TSDemux::TSDemuxer, private cTsReadWindow::cRefill {
public:
  static constexpr size_t kReadBufferCapacity = cTsReadWindow::kCapacity;
  static constexpr uint32_t kTimeBase = 90000;
  // A frame said to last longer than two seconds has broken time stamps: indexed as lasting 0.
  static constexpr uint64_t kMaxDuration = 180000;

  MyBassFilteTs();
  ~MyBassFilteTs() override;

  // The download's announced length (0 when none), though the output is shorter.
  uint64_t length_provider() override;
  // At the read position already: true without moving.
  bool seek_provider(uint64_t offset) override;
  bool tellg_provider(uint64_t* position) override;

  MyBassFilterWorkerResult Worker() override;

  // The demultiplexer's byte source: the download through the parent filter.
  const unsigned char* read_at(uint64_t position, size_t n) override;

protected:
  // A stream's next packet, its duration bounded.
  bool take_packet(TSDemux::ElementaryStream* stream, TSDemux::STREAM_PKT* pkt);

private:
  bool next_stream_packet(TSDemux::STREAM_PKT* pkt);
  // The bytes written (all of them unless delivery of the PID was stopped).
  size_t write_stream_data(const TSDemux::STREAM_PKT* pkt);
  void register_streams();
  void show_stream_info(uint16_t pid);
  // Writes and indexes every packet the stream has ready; false when stop was set.
  bool deliver_packets(TSDemux::ElementaryStream* stream);
  MyBassFilterWorkerResult demultiplex();

  bool refillSeek(uint64_t position) override;
  size_t refillRead(unsigned char* into, size_t room, size_t wanted) override;

  cTsReadWindow m_window;
  TSDemux::AVContext* m_context = nullptr;
  bool m_end_of_input = false;  // the parent's read failed
  bool m_delivered = false;  // some stream packet reached the output
};
