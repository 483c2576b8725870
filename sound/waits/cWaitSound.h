// The looping "device is busy" sound (network packets or the long-operation beep) that nested
// users start and stop: it plays while at least one user has started it. Starts of the packets
// sound pass the process-wide wait-sound gate first.
#pragma once

#include "platform/bass/bass.h"

#include <memory>
#include <mutex>

// The wait-sound gate: asked with g_waitSoundGateArg before a gated start; false refuses it.
// Start-up registers the "aloud_packets" query; without one every start is allowed.
using WaitSoundGate = bool (*)(void* arg);
extern WaitSoundGate g_waitSoundGate;
extern void* g_waitSoundGateArg;

class cWaitSound {
public:
  // Kind 0: the packets sound, gated; kind 1: the long-operation beep; another kind has no
  // sound. A path (Windows-1251 device path) replaces the kind's file; kind 0 keeps it gated.
  // A file that cannot be opened gives a silent object. startNow plays it at once.
  cWaitSound(int kind, bool startNow, const char* path = nullptr);
  ~cWaitSound();
  cWaitSound(const cWaitSound&) = delete;
  cWaitSound& operator=(const cWaitSound&) = delete;

  // Starts the sound for one more user (from its start when nobody played it); 0 when the
  // gate refused, else 1.
  int play();

  // Stops it for one user, or for every user with force; it pauses when none is left.
  void stop(bool force);

  // Users counted now; for reports and tests.
  int playCount();

  // The looping stream; 0 when the file could not be opened.
  HSTREAM stream() const { return m_stream; }

private:
  int m_playCount = 0;
  HSTREAM m_stream = 0;
  bool m_gated;
  std::mutex m_lock;
};

// Makes a started wait sound of `path` (gated: the packets kind) into `out`.
void MakeWaitSound(std::unique_ptr<cWaitSound>& out, const char* path, bool gated);

// Destroys the held wait sound, if any.
void DeleteWaitSound(std::unique_ptr<cWaitSound>& holder);
