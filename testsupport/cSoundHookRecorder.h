// Records what code below the sound subsystem asked to say or play while it lives, in order:
// "say MSGID_X" or "signal 4". Restores the previous hooks at the end.
#pragma once

#include "app/hooks/sound_hooks.h"

#include <mutex>
#include <string>
#include <vector>

class cSoundHookRecorder {
public:
  cSoundHookRecorder();
  ~cSoundHookRecorder();
  cSoundHookRecorder(const cSoundHookRecorder&) = delete;
  cSoundHookRecorder& operator=(const cSoundHookRecorder&) = delete;

  // Every request so far, in order.
  std::vector<std::string> events() const;

  // Whether a request equal to `event` ("say MSGID_DB_ERROR") was made.
  bool saw(const std::string& event) const;

  // The message ids asked to be said, in order, and whether each was breakable.
  std::vector<std::string> spoken() const;
  std::vector<bool> breakable() const;

  void clear();

private:
  void record(std::string event);

  mutable std::mutex m_lock;
  std::vector<std::string> m_events;
  std::vector<std::string> m_spoken;
  std::vector<bool> m_breakable;
  SoundHooks m_previous;
};
