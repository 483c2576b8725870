// A sound card through PortAudio's blocking streams, for output or input.
#pragma once

#include "platform/audio/audio.h"
#include "platform/audio/iWavePort.h"

struct sPortAudioApi;

class cPortAudioPort : public iWavePort {
public:
  // Opens the default output (or input) device for `format`; ok() tells whether it worked.
  cPortAudioPort(const WAVEFORMATEX& format, bool output);

  // Stops and closes the stream.
  ~cPortAudioPort() override;

  cPortAudioPort(const cPortAudioPort&) = delete;
  cPortAudioPort& operator=(const cPortAudioPort&) = delete;

  // True when the stream is running.
  bool ok() const { return m_stream != nullptr; }

  bool paced() const override { return false; }

  // Writes (or reads) the bytes, blocking at the card's pace.
  void transfer(uint8_t* data, size_t bytes) override;

  // True when the host shows a sound card; checked without starting any audio system.
  static bool hostHasSoundCard();

private:
  const sPortAudioApi* m_api = nullptr;
  void* m_stream = nullptr;
  bool m_output;
  unsigned m_blockAlign;
  bool m_initialised = false;
};
