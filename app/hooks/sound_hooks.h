// Upward calls from code below the sound subsystem (file layer, storage, settings, keys) to
// the speech channel. The sound subsystem installs the real ones at start-up; until then a
// request is only logged, so nothing below it ever waits on speech.
#pragma once

#include <functional>

struct SoundHooks {
  // Says a message id ("MSGID_DB_ERROR"), or its signal where the voicing scheme substitutes one;
  // breakable: whether keys may break it off.
  std::function<void(const char* msgid, bool breakable)> sayMessage;
  // Plays signal sound number n.
  std::function<void(int signal)> playSignal;
};

// Replaces the hooks; an empty member falls back to logging. Returns the previous hooks.
SoundHooks sound_hooks_install(SoundHooks hooks);

// Says a message id through the installed hook.
void sound_hook_say(const char* msgid, bool breakable);

// Plays a signal sound through the installed hook.
void sound_hook_signal(int signal);

// The error signal's number, for code below the sound subsystem.
constexpr int kSoundHookErrorSignal = 4;
