/*
 * Picks the speech-channel context for a context type and ties its push to a scope, so that
 * leaving early pops it too.
 */
#include "sound/player/play_context.h"

const PlayContext& play_context_for(int contextType)
{
  // TakeRewindSteps must keep the same crossed pairing of types and counters.
  if (contextType == 1) return g_playCtxRewind2;
  if (contextType == 2) return g_playCtxRewind1;
  return g_playCtxOwnKeys;
}

cPlayContextGuard::cPlayContextGuard(const PlayContext& context, const char* file, unsigned line, HANDLE* speedKeys)
    : m_file(file), m_line(line)
{
  const HANDLE subscription = SoundChannelPushContext(context, file, line, nullptr);
  if (speedKeys) *speedKeys = subscription;
}

cPlayContextGuard::~cPlayContextGuard()
{
  SoundChannelPopContext(m_file, m_line);
}
