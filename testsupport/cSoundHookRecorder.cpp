/*
 * Replaces the process's sound hooks with callbacks that log each request under m_lock. A spoken
 * message is logged twice: its id and breakable flag go to m_spoken and m_breakable at the same
 * index, and its text form goes to m_events beside the signals. The readers return copies, so a
 * caller can inspect them while requests still arrive.
 */
#include "testsupport/cSoundHookRecorder.h"

#include <algorithm>

cSoundHookRecorder::cSoundHookRecorder()
{
  SoundHooks hooks;
  hooks.sayMessage = [this](const char* msgid, bool breakable) {
    {
      // The inner scope frees m_lock before record takes it again; std::mutex is not recursive.
      std::lock_guard<std::mutex> lock(m_lock);
      m_spoken.emplace_back(msgid);
      m_breakable.push_back(breakable);
    }
    record(std::string("say ") + msgid);
  };
  hooks.playSignal = [this](int signal) { record("signal " + std::to_string(signal)); };
  m_previous = sound_hooks_install(std::move(hooks));
}

cSoundHookRecorder::~cSoundHookRecorder()
{
  // The installed callbacks hold `this`, so they have to be replaced before the members go away.
  sound_hooks_install(std::move(m_previous));
}

std::vector<std::string> cSoundHookRecorder::events() const
{
  std::lock_guard<std::mutex> lock(m_lock);
  return m_events;
}

bool cSoundHookRecorder::saw(const std::string& event) const
{
  std::lock_guard<std::mutex> lock(m_lock);
  return std::find(m_events.begin(), m_events.end(), event) != m_events.end();
}

std::vector<std::string> cSoundHookRecorder::spoken() const
{
  std::lock_guard<std::mutex> lock(m_lock);
  return m_spoken;
}

std::vector<bool> cSoundHookRecorder::breakable() const
{
  std::lock_guard<std::mutex> lock(m_lock);
  return m_breakable;
}

void cSoundHookRecorder::clear()
{
  std::lock_guard<std::mutex> lock(m_lock);
  m_events.clear();
  m_spoken.clear();
  m_breakable.clear();
}

void cSoundHookRecorder::record(std::string event)
{
  std::lock_guard<std::mutex> lock(m_lock);
  m_events.push_back(std::move(event));
}
