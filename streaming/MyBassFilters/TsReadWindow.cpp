/*
 * Keeps a sliding buffer over an input so that a parser can ask for contiguous bytes at absolute
 * positions, and selects which demultiplexed streams are delivered. allocate() must succeed before
 * read_at can return anything.
 */
#include "streaming/MyBassFilters/TsReadWindow.h"

#include <cstring>
#include <new>

bool cTsReadWindow::allocate() {
  if (mBuffer == nullptr) mBuffer = new (std::nothrow) unsigned char[kCapacity + 1];
  if (mBuffer == nullptr) return false;
  mPosition = 0;
  mReadPointer = mEndPointer = mBuffer;
  return true;
}

void cTsReadWindow::release() {
  delete[] mBuffer;
  mBuffer = mReadPointer = mEndPointer = nullptr;
  mPosition = 0;
}

// The returned pointer is good only until the next call, which may move or overwrite the bytes.
const unsigned char* cTsReadWindow::read_at(uint64_t position, size_t n, cRefill& refill) {
  if (n > kCapacity || mBuffer == nullptr) return nullptr;
  const uint64_t buffered = static_cast<uint64_t>(mEndPointer - mBuffer);
  // A position exactly at the end needs no seek: with 500 bytes buffered from 1000, 1500 is kept
  // and 1501 seeks. Testing for a smaller position first keeps the subtraction from wrapping.
  if (position < mPosition || position - mPosition > buffered) {
    if (!refill.refillSeek(position)) return nullptr;
    mPosition = position;
    mReadPointer = mEndPointer = mBuffer;
  } else {
    mReadPointer = mBuffer + (position - mPosition);
  }
  if (static_cast<size_t>(mEndPointer - mReadPointer) >= n) return mReadPointer;
  const size_t remaining = static_cast<size_t>(mEndPointer - mReadPointer);
  // Unread bytes move to the front to make room for n; the ranges may overlap, hence memmove.
  std::memmove(mBuffer, mReadPointer, remaining);
  mPosition = position;
  mReadPointer = mBuffer;
  mEndPointer = mBuffer + remaining;
  // The input's own position sits at the window's end throughout, so a later refill goes on
  // from there.
  while (static_cast<size_t>(mEndPointer - mBuffer) < n) {
    const size_t filled = static_cast<size_t>(mEndPointer - mBuffer);
    const size_t got = refill.refillRead(mEndPointer, kCapacity - filled, n - filled);
    if (got == 0) return nullptr;
    mEndPointer += got;
  }
  return mBuffer;
}

namespace ts_streams {

// The order of context.streams() decides which audio stream is first.
void deliverFirstAudio(TSDemux::AVContext& context) {
  bool chosen = false;
  for (TSDemux::ElementaryStream* stream : context.streams()) {
    if (!chosen && stream->isAudio()) {
      context.startDelivery(stream->pid);
      chosen = true;
    } else if (context.isDelivering(stream->pid)) {
      context.stopDelivery(stream->pid);
    }
  }
}

void completeOpenPes(TSDemux::AVContext& context, const std::function<void(TSDemux::ElementaryStream*)>& deliver) {
  for (TSDemux::ElementaryStream* stream : context.streams()) {
    if (!context.isDelivering(stream->pid)) continue;
    stream->completePes();
    deliver(stream);
  }
}

}  // namespace ts_streams
