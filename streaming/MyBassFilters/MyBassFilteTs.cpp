/*
 * Turns the downloaded transport stream into an audio file and an index of its packets, on the
 * worker thread. The demultiplexer asks read_at for bytes, and the window fetches them from the
 * parent filter through refillSeek and refillRead. demultiplex goes packet by packet, and
 * deliver_packets appends what is ready, indexes it and signals the readers. Writing and indexing
 * take the filter lock because readers may call in from other threads. m_context exists only while
 * Worker runs, so the methods that use it belong to that run.
 */
#include "streaming/MyBassFilters/MyBassFilteTs.h"

#include "platform/wince/events.h"

#include <algorithm>
#include <cstring>
#include <new>

// The time base is set here as well as in Worker, so that a start time can be converted before the
// worker has run: 10000 ms gives 10000 * 90000 / 1000 = 900000 ticks.
MyBassFilteTs::MyBassFilteTs() : MyBassFilterFileOutput("ts", "MyBassFilteTs", true) { index_reset(kTimeBase); }

MyBassFilteTs::~MyBassFilteTs() {
  // The worker runs this object's code: it ends before the object does.
  wait_worker(true, INFINITE);
}

uint64_t MyBassFilteTs::length_provider() { return m_source_length; }

bool MyBassFilteTs::seek_provider(uint64_t offset) {
  cFilterLock guard(*this, "MyBassFilteTs::seek_provider");
  if (offset == m_read_position) return true;
  return MyBassFilterFileOutput::seek_provider(offset);
}

// The position is stored even when the answer is false, which means that no read handle is open.
bool MyBassFilteTs::tellg_provider(uint64_t* position) {
  cFilterLock guard(*this, "MyBassFilteTs::tellg_provider");
  *position = m_read_position;
  return m_read_handle != INVALID_HANDLE_VALUE;
}

const unsigned char* MyBassFilteTs::read_at(uint64_t position, size_t n) { return m_window.read_at(position, n, *this); }

bool MyBassFilteTs::refillSeek(uint64_t position) { return m_source != nullptr && m_source->seek_provider(position); }

size_t MyBassFilteTs::refillRead(unsigned char* into, size_t, size_t wanted) {
  if (m_source == nullptr) return 0;
  // Only what is asked for: the parent waits until it has every byte requested.
  const int64_t got = m_source->read_provider(into, static_cast<uint32_t>(wanted), static_cast<uint32_t>(wanted));
  // A negative result counts as the end of the download. The flag keeps that apart from a read
  // that merely brought 0 bytes, and demultiplex needs the difference when its loop ends.
  if (got < 0) {
    m_end_of_input = true;
    return 0;
  }
  return static_cast<size_t>(got);
}

bool MyBassFilteTs::take_packet(TSDemux::ElementaryStream* stream, TSDemux::STREAM_PKT* pkt) {
  if (stream == nullptr || !stream->nextStreamPacket(pkt)) return false;
  // Only the duration is dropped, not the packet: 180000 is kept, 180001 becomes 0, and the data
  // is delivered either way.
  if (pkt->duration > kMaxDuration) pkt->duration = 0;
  return true;
}

bool MyBassFilteTs::next_stream_packet(TSDemux::STREAM_PKT* pkt) { return take_packet(m_context->currentStream(), pkt); }

size_t MyBassFilteTs::write_stream_data(const TSDemux::STREAM_PKT* pkt) {
  if (pkt->size == 0 || pkt->data == nullptr) return 0;
  cFilterLock guard(*this, "MyBassFilteTs::write_stream_data");
  DWORD written = 0;
  append_output(pkt->data, static_cast<DWORD>(pkt->size), &written);
  // Index offsets are the sum of the earlier record lengths, so after a partly written packet
  // later records would no longer match the file. Delivery of the PID is stopped for that reason.
  if (written < pkt->size) m_context->stopDelivery(pkt->pid);
  return written;
}

void MyBassFilteTs::register_streams() { ts_streams::deliverFirstAudio(*m_context); }

void MyBassFilteTs::show_stream_info(uint16_t pid) {
  TSDemux::ElementaryStream* stream = m_context->streamOfPid(pid);
  if (stream == nullptr) return;
  const TSDemux::STREAM_INFO& info = stream->streamInfo;
  log_message(5, "== %s == ", "MyBassFilteTs::show_stream_info");
  log_message(5, "  channel %u PID %.4x", static_cast<unsigned>(m_context->programmeOfPid(pid)), static_cast<unsigned>(pid));
  log_message(5, "  Codec name     : %s", stream->codecName());
  log_message(5, "  Language       : %s", info.language);
  // The composition id fills the upper 16 bits and the ancillary id the lower: 1 and 2 are logged
  // as 00010002.
  log_message(5, "  Identifier     : %.8x",
              static_cast<unsigned>(((info.compositionId & 0xFFFF) << 16) | (info.ancillaryId & 0xFFFF)));
  log_message(5, "  FPS scale      : %d", info.fpsScale);
  log_message(5, "  FPS rate       : %d", info.fpsRate);
  log_message(5, "  Interlaced     : %s", info.interlaced ? "true" : "false");
  log_message(5, "  Height         : %d", info.height);
  log_message(5, "  Width          : %d", info.width);
  log_message(5, "  Aspect         : %3.3f", static_cast<double>(info.aspect));
  log_message(5, "  Channels       : %d", info.channels);
  log_message(5, "  Sample rate    : %d", info.sampleRate);
  log_message(5, "  Block align    : %d", info.blockAlign);
  log_message(5, "  Bit rate       : %d", info.bitRate);
  log_message(5, "  Bit per sample : %d", info.bitsPerSample);
}

bool MyBassFilteTs::deliver_packets(TSDemux::ElementaryStream* stream) {
  TSDemux::STREAM_PKT pkt;
  while (take_packet(stream, &pkt)) {
    if (stop_requested()) return false;
    if (pkt.streamChange) show_stream_info(pkt.pid);
    const size_t written = write_stream_data(&pkt);
    // A packet cut short by a failed write is not indexed: its record would point past the
    // output.
    if (written == 0 || written < pkt.size) continue;
    {
      // index_add takes the same lock again, so the lock has to nest on one thread.
      cFilterLock guard(*this, "MyBassFilteTs::deliver_packets");
      index_add(pkt.pts, static_cast<uint32_t>(pkt.size), static_cast<uint32_t>(pkt.duration));
      m_delivered = true;
    }
    // Signalled after the guard is gone, so that a woken reader does not run straight into the
    // held lock.
    index_signal();
  }
  return true;
}

MyBassFilterWorkerResult MyBassFilteTs::demultiplex() {
  int status;
  while ((status = m_context->resync()) == TSDemux::AVCONTEXT_CONTINUE) {
    int result = m_context->processPacketHeader();
    if (result < 0) return eResultErrorBadInputData;
    // Packets that are ready once the header is processed are written before the payload of the
    // current transport packet is taken in.
    if (m_context->hasStreamData() && !deliver_packets(m_context->currentStream())) return eResultStopped;
    // After a discontinuity the payload is left out, but advancePacket below still steps over the
    // packet.
    if (m_context->hasPayload() && result != TSDemux::AVCONTEXT_DISCONTINUITY) {
      result = m_context->processPayload();
      if (result == TSDemux::AVCONTEXT_PROGRAM_CHANGE) {
        // A programme change can bring other streams, so the choice of the audio stream is made
        // again before more payload is processed.
        register_streams();
        for (TSDemux::ElementaryStream* stream : m_context->streams())
          if (stream->hasStreamInfo) show_stream_info(stream->pid);
      }
      if (result < 0) return eResultErrorBadInputData;
    }
    m_context->advancePacket();
    if (stop_requested()) return eResultStopped;
  }
  // The loop also ends when resync gives up, so its end alone does not prove a complete download.
  // It is complete if the parent's read reported the end, or if the parent stands exactly at its
  // announced length. A break code in the chain turns the result into a stop.
  bool whole = m_end_of_input;
  if (!whole) {
    if (break_code() != 0) return eResultStopped;
    uint64_t position = 0;
    whole = m_source != nullptr && m_source->tellg_provider(&position) && position == m_source->length_provider();
  }
  if (!whole) return eResultErrorBadInputData;
  // The PES still open at the end of the download is whole as far as the download goes.
  bool stopped = false;
  // The callback cannot end the walk over the streams, so the flag makes it pass over the rest
  // once a stop was seen.
  ts_streams::completeOpenPes(*m_context, [&](TSDemux::ElementaryStream* stream) {
    if (!stopped && !deliver_packets(stream)) stopped = true;
  });
  if (stopped) return eResultStopped;
  // A download without an audio stream (another programme, or no transport stream at all)
  // has nothing to play.
  return m_delivered ? eResultFinished : eResultErrorBadInputData;
}

MyBassFilterWorkerResult MyBassFilteTs::Worker() {
  index_reset(kTimeBase);
  ResetEvent(m_index_event);
  // Stands for both early failures: no memory for the window and no memory for the context.
  MyBassFilterWorkerResult result = eResultInsufficientMemory;
  m_end_of_input = false;
  m_delivered = false;
  if (m_window.allocate()) {
    TSDemux::setDebugLevel(2);
    m_context = new (std::nothrow) TSDemux::AVContext(this, 0, 0);
    if (m_context != nullptr) result = stop_requested() ? eResultStopped : demultiplex();
    // The context reads through the window, so it goes first. Deleting a null context does
    // nothing.
    delete m_context;
    m_context = nullptr;
    m_window.release();
  }
  signal_worker_ended();
  return result;
}
