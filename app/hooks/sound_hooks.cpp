#include "app/hooks/sound_hooks.h"

#include "app/log/sdlog.h"

#include <mutex>

namespace {

std::mutex g_lock;
SoundHooks g_hooks;

SoundHooks current()
{
  std::lock_guard<std::mutex> lock(g_lock);
  return g_hooks;
}

}  // namespace

SoundHooks sound_hooks_install(SoundHooks hooks)
{
  std::lock_guard<std::mutex> lock(g_lock);
  SoundHooks previous = std::move(g_hooks);
  g_hooks = std::move(hooks);
  return previous;
}

void sound_hook_say(const char* msgid, bool breakable)
{
  const SoundHooks hooks = current();
  if (hooks.sayMessage) {
    hooks.sayMessage(msgid, breakable);
    return;
  }
  sdlog_message("%s: %s (no speech yet)", __func__, msgid);
}

void sound_hook_signal(int signal)
{
  const SoundHooks hooks = current();
  if (hooks.playSignal) {
    hooks.playSignal(signal);
    return;
  }
  sdlog_message("%s: signal %d (no sound yet)", __func__, signal);
}
