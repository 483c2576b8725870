// What the segment demultiplexer and the transport-stream filter share: the window of input
// bytes the demultiplexer reads through (only its refill differs: a file or the parent filter),
// the choice of the one stream that is delivered, and the delivery of the PES still open when
// the input ends.
#pragma once

#include "platform/tsdemux/tsdemux.h"

#include <cstddef>
#include <cstdint>
#include <functional>

class cTsReadWindow {
public:
  static constexpr size_t kCapacity = 131072;

  // Where the window's bytes come from.
  class cRefill {
  public:
    virtual ~cRefill() = default;
    // Positions the input at an absolute position; false when it cannot get there.
    virtual bool refillSeek(uint64_t position) = 0;
    // Appends bytes at `into` (room bytes free), at least `wanted` when the input has them;
    // the count appended, 0 when none came.
    virtual size_t refillRead(unsigned char* into, size_t room, size_t wanted) = 0;
  };

  cTsReadWindow() = default;
  ~cTsReadWindow() { release(); }
  cTsReadWindow(const cTsReadWindow&) = delete;
  cTsReadWindow& operator=(const cTsReadWindow&) = delete;

  // The buffer (one byte more than the capacity), empty at position 0; false without memory.
  bool allocate();
  void release();
  bool allocated() const { return mBuffer != nullptr; }

  // n contiguous bytes at an absolute position, or null (n over the capacity, no buffer, the
  // input cannot be positioned, or it ends first).
  const unsigned char* read_at(uint64_t position, size_t n, cRefill& refill);

private:
  unsigned char* mBuffer = nullptr;
  uint64_t mPosition = 0;  // input position of the buffer's first byte
  unsigned char* mReadPointer = nullptr;
  unsigned char* mEndPointer = nullptr;
};

namespace ts_streams {

// Delivers only the first audio stream of the registered streams: a second stream (video,
// another language) would be mixed into the one output file and make it undecodable.
void deliverFirstAudio(TSDemux::AVContext& context);

// At the end of input: hands each delivered stream's open PES to its parser (it is whole as far
// as the input goes) and lets `deliver` take that stream's packets.
void completeOpenPes(TSDemux::AVContext& context, const std::function<void(TSDemux::ElementaryStream*)>& deliver);

}  // namespace ts_streams
