/*
 * Connects a decoder to the channel interface by translating its read results into pull results
 * and passing control calls on to it. Creation opens the decoder first, so a failed probe
 * registers nothing.
 */
#include "platform/bass/cBassStream.h"

#include "platform/bass/bass_state.h"

HSTREAM cBassStream::create(std::unique_ptr<cBassReader> reader, DWORD flags) {
  int error = BASS_OK;
  std::unique_ptr<cBassDecoder> decoder = cBassDecoder::open(std::move(reader), error);
  if (!decoder) return bass_fail(error, HSTREAM{0});
  auto stream = std::make_shared<cBassStream>(std::move(decoder), flags);
  return bass_ok(stream->registerChannel());
}

// The base class is initialised before m_decoder, so the decoder is still valid when its format is
// read.
cBassStream::cBassStream(std::unique_ptr<cBassDecoder> decoder, DWORD flags)
    : cBassChannel(flags, decoder->freq(), decoder->chans()), m_decoder(std::move(decoder)) {}

sBassPull cBassStream::pullLocked(uint8_t* out, size_t size) {
  sBassPull got;
  got.bytes = m_decoder->read(out, size);
  // A negative count means interrupted, and zero means the end only if data was asked for.
  if (got.bytes < 0) {
    got.bytes = 0;
    got.interrupted = true;
  } else if (got.bytes == 0 && size > 0) {
    got.ended = true;
  }
  return got;
}

void cBassStream::closeSources() {
  m_decoder->interrupt();
  m_decoder->closeSource();
}
