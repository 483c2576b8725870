// A recording from the wave-input device: blocks are handed to the recording callback on the
// recording thread, or kept (up to the configured recording buffer) for BASS_ChannelGetData.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/bass/cBassChannel.h"

class cBassRecord : public cBassChannel {
public:
  // Opens the input and starts recording; 0 with the thread's error set.
  static HRECORD start(DWORD freq, DWORD chans, RECORDPROC* proc, void* user);

  // Scale of what is recorded (BASS_RecordSetInput), 0..1.
  static void setVolume(float volume);

  cBassRecord(DWORD freq, DWORD chans, RECORDPROC* proc, void* user);
  ~cBassRecord() override;

  // The BASS operations of a recording: play resumes, pause and stop halt the input, GetData
  // takes kept data; it has no length and cannot be positioned.
  BOOL play(bool restart) override;
  BOOL pause() override;
  BOOL stop() override;
  DWORD isActive() override;
  QWORD position() override;
  BOOL setPosition(QWORD pos) override;
  DWORD getData(void* buffer, DWORD length) override;
  int64_t lengthBytes() override { return -1; }
  float bitrate() override { return static_cast<float>(freq() * frameBytes() * 8) / 1000.0f; }
  uint64_t fileSize() override { return 0; }

protected:
  bool wantsOutput() const override { return false; }
  void free() override;
  sBassPull pullLocked(uint8_t*, size_t) override { return sBassPull{0, true, false}; }
  bool seekLocked(QWORD) override { return false; }
  QWORD positionLocked() override { return 0; }

private:
  bool open();
  void run();
  void take(WAVEHDR* header);
  void halt(DWORD state);
  static void onDevice(HWAVEIN device, UINT msg, DWORD_PTR instance, DWORD_PTR param1,
                       DWORD_PTR param2);

  RECORDPROC* m_proc;
  void* m_user;
  std::mutex m_deviceMutex; // device calls; taken before m_mutex
  std::mutex m_mutex;
  std::condition_variable m_wake;
  HWAVEIN m_device = nullptr;
  std::vector<WAVEHDR> m_headers;
  std::vector<std::vector<char>> m_blocks;
  std::deque<WAVEHDR*> m_filled; // handed back by the device, not yet taken
  std::vector<WAVEHDR*> m_idle;  // taken while not recording; queued again on play
  std::deque<char> m_kept;
  size_t m_keep;
  DWORD m_state = BASS_ACTIVE_STOPPED;
  QWORD m_recorded = 0;
  bool m_quit = false;
  bool m_refused = false; // the callback returned FALSE; only the recording thread touches it
  std::thread m_thread;
};
