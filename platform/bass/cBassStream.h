// A stream decoded from a byte source (file, memory or user procedures) by the FFmpeg decoder.
#pragma once

#include <memory>

#include "platform/bass/cBassChannel.h"
#include "platform/bass/cBassDecoder.h"

class cBassStream : public cBassChannel {
public:
  // Probes the source on the calling thread and registers the stream; 0 with the thread's
  // error set when the data is not audio the decoder knows.
  static HSTREAM create(std::unique_ptr<cBassReader> reader, DWORD flags);

  cBassStream(std::unique_ptr<cBassDecoder> decoder, DWORD flags);

  // The source's controls and facts, as cBassChannel describes them, answered by the decoder.
  void interruptReads() override { m_decoder->interrupt(); }
  void setStallHook(std::function<void()> hook) override { m_decoder->setStallHook(std::move(hook)); }
  bool waitingForData() const override { return m_decoder->waiting(); }
  void closeSources() override;
  int64_t lengthBytes() override { return m_decoder->length(); }
  float bitrate() override { return m_decoder->bitrate(); }
  uint64_t fileSize() override { return m_decoder->fileSize(); }

protected:
  sBassPull pullLocked(uint8_t* out, size_t size) override;
  bool seekLocked(QWORD pos) override { return m_decoder->seek(pos); }
  QWORD positionLocked() override { return m_decoder->position(); }

private:
  std::unique_ptr<cBassDecoder> m_decoder;
};
