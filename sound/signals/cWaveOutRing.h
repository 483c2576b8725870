// A small PCM player over one wave-output device: a ring of fixed-size prepared buffers, a
// counting semaphore with one count per free buffer, and a Sonic stream for writes that pass
// through it. Used by the key-click thread and the note player; independent of speech.
#pragma once

#include "platform/audio/audio.h"

#include <cstdint>
#include <semaphore>
#include <vector>

struct sonicStreamStruct;

class cWaveOutRing {
public:
  // Opens the device for `format` and prepares `bufferCount` buffers of `bufferBytes` each. A
  // device that cannot be opened leaves a silent ring whose writes are dropped.
  cWaveOutRing(const WAVEFORMATEX& format, unsigned bufferCount, DWORD bufferBytes);
  virtual ~cWaveOutRing();
  cWaveOutRing(const cWaveOutRing&) = delete;
  cWaveOutRing& operator=(const cWaveOutRing&) = delete;

  // Passes 16-bit PCM through the Sonic stream into the ring; returns the bytes left over (0 or 1).
  DWORD writeStretched(const void* data, DWORD bytes);

  // Copies raw bytes into the ring.
  void writeBytes(const void* data, DWORD bytes);

  // Queues a partly filled buffer and returns once every buffer has played.
  void drain();

  // Whether the device opened.
  bool isOpen() const { return m_device != nullptr; }

protected:
  // Hands one filled buffer to the device; a seam for tests that watch what is queued.
  virtual MMRESULT queueHeader(WAVEHDR& header);

private:
  struct sBuffer {
    WAVEHDR header{};
    std::vector<char> block;
    DWORD filled = 0;
  };

  static void onDeviceNotice(HWAVEOUT device, UINT msg, DWORD_PTR instance, DWORD_PTR param1,
                                      DWORD_PTR param2);
  void queueCurrent(DWORD bytes);

  std::vector<short> m_staging;
  std::counting_semaphore<> m_free;
  unsigned m_count;
  unsigned m_index = 0;
  bool m_needBuffer = true;
  std::vector<sBuffer> m_buffers;
  HWAVEOUT m_device = nullptr;
  sonicStreamStruct* m_sonic = nullptr;
  unsigned m_channels;
};
