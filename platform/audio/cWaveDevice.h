// One open wave device, output or input: the queue of headers, the done notices in queue
// order, pause, reset and position, over a port that either is paced here by program time
// (null, capture, file, silence) or blocks at a sound card's pace.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/cPlayhead.h"
#include "platform/audio/iWavePort.h"

// The opaque handle type of audio.h; every handle the calls give out is a cWaveDevice.
struct sWaveDevice {
  virtual ~sWaveDevice() = default;
};

class cWaveDevice : public sWaveDevice {
public:
  enum eDirection { eOutput, eInput };

  // A device of `format` over `port`; notices go as `flags` (CALLBACK_*) says. Output runs at
  // once, input waits for resume().
  cWaveDevice(eDirection direction, const WAVEFORMATEX& format, std::unique_ptr<iWavePort> port,
              DWORD_PTR callback, DWORD_PTR instance, DWORD flags);

  // Ends the device's thread.
  ~cWaveDevice() override;

  cWaveDevice(const cWaveDevice&) = delete;
  cWaveDevice& operator=(const cWaveDevice&) = delete;

  // Opens a device of `direction` over the back end the environment names; the waveOutOpen
  // and waveInOpen results.
  static MMRESULT open(eDirection direction, sWaveDevice** handle, UINT deviceId, const WAVEFORMATEX* format,
                       DWORD_PTR callback, DWORD_PTR instance, DWORD flags);

  // Runs `member` on the live device of `direction` behind `handle`; MMSYSERR_INVALHANDLE for
  // any other handle.
  template <typename... tParams, typename... tArgs>
  static MMRESULT call(sWaveDevice* handle, eDirection direction, MMRESULT (cWaveDevice::*member)(tParams...),
                       tArgs... args)
  {
    cWaveDevice* device = find(handle, direction);
    return device ? (device->*member)(args...) : MMSYSERR_INVALHANDLE;
  }

  // Closes the device behind `handle` and frees it; WAVERR_STILLPLAYING while headers are queued.
  static MMRESULT closeAndDelete(sWaveDevice* handle, eDirection direction);

  // The live device of that direction behind a handle; null for anything else.
  static cWaveDevice* find(sWaveDevice* handle, eDirection direction);

  // Marks a header usable.
  MMRESULT prepare(WAVEHDR* header, UINT size);

  // Releases a header that is not queued.
  MMRESULT unprepare(WAVEHDR* header, UINT size);

  // Queues a prepared header; output plays it, input fills it.
  MMRESULT queue(WAVEHDR* header, UINT size);

  // Output: holds playback. Input: stops, returning the partly filled buffer.
  MMRESULT pause();

  // Output: resumes. Input: starts recording.
  MMRESULT resume();

  // Stops and returns every queued header; position 0.
  MMRESULT reset();

  // The position in the unit `time->wType` asks for.
  MMRESULT position(MMTIME* time, UINT size);

  // Sets the output volume for what is played from now on.
  MMRESULT setVolume(DWORD volume);

  // The volume last set.
  DWORD volume() const;

private:
  // Registers the device and sends its open notice; the handle is valid from here on.
  void announce();

  // Unregisters the device and sends its close notice; WAVERR_STILLPLAYING while headers are
  // queued.
  MMRESULT close();

  using tLock = std::unique_lock<std::mutex>;
  using tNotices = std::vector<WAVEHDR*>;

  void run();
  // Under both locks: hands back the headers that are due, then applies `change`; delivers
  // their notices after the state lock is released.
  void returnHeaders(const std::function<void(cPlayhead::tTime, tNotices&)>& change);
  void runPaced(tLock& lock);
  void runBlocking(tLock& lock);
  // Hands due headers back (paced ports): transfers them and lists their notices.
  void settleLocked(cPlayhead::tTime now, tNotices& notices);
  // Returns the head with `bytes` of it moved (transferring them first when `transfer`).
  void finishHeadLocked(uint32_t bytes, bool transfer, tNotices& notices);
  // Returns the head with what it holds so far (stop and reset).
  void finishPartialHeadLocked(cPlayhead::tTime now, tNotices& notices);
  void transferLocked(WAVEHDR* header, uint32_t offset, uint32_t bytes);
  uint32_t usable(const WAVEHDR* header) const;
  uint64_t positionLocked(cPlayhead::tTime now) const;
  void deliver(UINT message, WAVEHDR* header);
  void deliverAll(const tNotices& notices);

  const eDirection m_direction;
  const WAVEFORMATEX m_format;
  const std::unique_ptr<iWavePort> m_port;
  const bool m_paced;
  const DWORD_PTR m_callback;
  const DWORD_PTR m_instance;
  const DWORD m_flags;

  // Notices are delivered under this lock, taken before m_state, so they stay in queue order
  // whichever thread returns the headers; recursive so a callback may reset its device.
  std::recursive_mutex m_delivery;
  mutable std::mutex m_state;
  std::condition_variable m_wake;
  std::deque<WAVEHDR*> m_queue;
  uint64_t m_queuedBytes = 0;
  uint64_t m_headStart = 0;  // position at which the head header begins
  uint32_t m_headDone = 0;   // bytes of the head moved by a blocking port
  uint64_t m_moved = 0;      // position of a blocking port
  uint64_t m_generation = 0; // bumped by reset and stop, so a blocking transfer in flight is dropped
  cPlayhead m_playhead;
  bool m_paused;
  bool m_quit = false;
  DWORD m_volume = 0xFFFFFFFFu;
  std::vector<uint8_t> m_scratch;
  std::thread m_thread;
};
