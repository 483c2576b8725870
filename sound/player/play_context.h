// The play contexts that the playback object pushes on the speech channel while it owns the
// sound: who takes the speed keys and which rewind counter the keyboard layer keeps.
#pragma once

#include "sound/speech/cSoundChannelLockStatic.h"

// The context of a play operation's context type: 1 rewind counter 2, 2 counter 1, else none;
// the owner (the playback object) takes the speed keys in each.
const PlayContext& play_context_for(int contextType);

// Pushes a context for the guard's lifetime.
class cPlayContextGuard {
public:
  // `speedKeys` (may be null) receives the speed-key subscription of the push.
  cPlayContextGuard(const PlayContext& context, const char* file, unsigned line, HANDLE* speedKeys = nullptr);
  ~cPlayContextGuard();
  cPlayContextGuard(const cPlayContextGuard&) = delete;
  cPlayContextGuard& operator=(const cPlayContextGuard&) = delete;

private:
  const char* m_file;
  unsigned m_line;
};
