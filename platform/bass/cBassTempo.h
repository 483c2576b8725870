// A tempo stream: plays a decoding channel faster or slower at the same pitch through Sonic.
// Its positions, length and syncs are in the source's bytes, so a position reached at any
// tempo is the same place in the file.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "platform/bass/cBassChannel.h"

struct sonicStreamStruct;

class cBassTempo : public cBassChannel {
public:
  // Registers a tempo stream over a decoding channel; 0 with the thread's error set.
  static HSTREAM create(DWORD source, DWORD flags);

  cBassTempo(std::shared_ptr<cBassChannel> source, DWORD flags);
  ~cBassTempo() override;

  // The tempo attributes, then the source's controls and facts, passed on to the source.
  BOOL getAttribute(DWORD attrib, float* value) override;
  BOOL setAttribute(DWORD attrib, float value) override;
  double sourceBytesPerByte() const override { return speed(); }
  void interruptReads() override { m_source->interruptReads(); }
  void setStallHook(std::function<void()> hook) override { m_source->setStallHook(std::move(hook)); }
  bool waitingForData() const override { return m_source->waitingForData(); }
  void closeSources() override;
  int64_t lengthBytes() override { return m_source->lengthBytes(); }
  float bitrate() override { return m_source->bitrate(); }
  uint64_t fileSize() override { return m_source->fileSize(); }

protected:
  sBassPull pullLocked(uint8_t* out, size_t size) override;
  bool seekLocked(QWORD pos) override;
  QWORD positionLocked() override;
  void releaseSources() override;

private:
  double speed() const { return 1.0 + m_tempo.load() / 100.0; }
  void restartSonic();

  std::shared_ptr<cBassChannel> m_source;
  bool m_ownsSource;
  sonicStreamStruct* m_sonic = nullptr;
  std::atomic<float> m_tempo{0};
  std::atomic<float> m_antiAlias{1};
  std::atomic<float> m_quickAlgorithm{0};
  double m_appliedSpeed = 1.0;
  double m_position = 0;     // source frame that the next output frame stands for
  bool m_sourceDone = false; // the source ended and Sonic was flushed
  std::vector<uint8_t> m_input;
};
