/*
 * Routes speech and signal requests to the installed hooks, or to the log while a hook is empty.
 */
#include "app/hooks/sound_hooks.h"

#include "app/hooks/cHookSlot.h"
#include "app/log/sdlog.h"

namespace {

cHookSlot<SoundHooks> g_slot;

SoundHooks current()
{
  return g_slot.get();
}

}  // namespace

SoundHooks sound_hooks_install(SoundHooks hooks)
{
  return g_slot.install(std::move(hooks));
}

void sound_hook_say(const char* msgid, bool breakable)
{
  // Testing and calling the same copy means an install in between cannot swap in an empty hook.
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
