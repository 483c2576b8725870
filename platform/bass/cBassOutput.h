// The playing side of a played channel: a feeder thread reads the channel's source into a
// ring of buffers on its own wave-output device (in the source's own format), and the device's
// done notices advance the position, fire position syncs, and detect stalls and the end.
// The position is the PCM the device has consumed.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/bass/bass.h"

class cBassChannel;

class cBassOutput {
public:
  explicit cBassOutput(cBassChannel& channel);
  ~cBassOutput();
  cBassOutput(const cBassOutput&) = delete;
  cBassOutput& operator=(const cBassOutput&) = delete;

  // The BASS operations of a played channel; each sets the calling thread's error code.
  BOOL play(bool restart);
  BOOL pause();
  BOOL stop();
  BOOL setPosition(QWORD pos);
  DWORD state();
  QWORD position();

  // The source found no data: with nothing left to play the channel stalls.
  void stallCheck();

  // Silences the device and tells the feeder to end (first step of freeing).
  void halt();

  // Waits for the feeder and closes the device (after the source was closed).
  void finish();

  // Milliseconds of audio queued ahead of the device, and of one buffer.
  static DWORD queuedMs();
  static DWORD bufferMs();

private:
  struct sBuffer {
    WAVEHDR header{};
    std::vector<char> data;
    QWORD sourceStart = 0; // source positions the buffer's first and last bytes stand for
    QWORD sourceEnd = 0;
    uint64_t deviceEnd = 0; // device byte count once the buffer has played
  };

  bool openDevice();
  void resetDevice();
  QWORD playedPosition();
  bool reposition(QWORD pos);
  bool wantsData() const;
  size_t chunkSize(QWORD from, size_t room);
  void feed();
  void queue(sBuffer* buffer, long bytes, QWORD sourceEnd);
  void endOfSource();
  void drained();
  void onDone();
  static void onDevice(HWAVEOUT device, UINT msg, DWORD_PTR instance, DWORD_PTR param1,
                       DWORD_PTR param2);

  cBassChannel& m_channel;
  std::mutex m_deviceMutex; // device calls and the control operations; taken before m_mutex
  std::mutex m_mutex;       // everything below; never held across a device or source call
  std::condition_variable m_wake;
  HWAVEOUT m_device = nullptr;
  std::vector<std::unique_ptr<sBuffer>> m_buffers;
  std::deque<sBuffer*> m_queued;
  std::vector<sBuffer*> m_free;
  DWORD m_state = BASS_ACTIVE_STOPPED;
  QWORD m_played = 0;       // source position of what the device has finished playing
  uint64_t m_written = 0;   // bytes written to the device since it was opened or reset
  unsigned m_generation = 0;
  bool m_sourceEnded = false;
  bool m_drained = false;
  bool m_resetting = false;
  bool m_needSeek = false;
  bool m_quit = false;
  std::thread m_feeder;
};
