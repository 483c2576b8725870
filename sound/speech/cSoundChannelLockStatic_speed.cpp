// The play-context stack of the speech channel and the speech-rate keys: who handles the
// speed keys, how a rate step is stored, and the announcer that says the new rate.
#include <algorithm>
#include <utility>

#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "app/settings/cSettingsRuntime.h"
#include "platform/wince/wince.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/signals/signals.h"
#include "sound/speech/cSoundChannelLockStatic.h"
#include "sound/speech/speech_keys.h"
#include "sound/speech/speech_speed.h"

namespace {

// Announcement kinds of the last applied rate change.
enum eAnnounce { eAnnounceError = 0, eAnnouncePercent = 1, eAnnounceDefault = 2 };

}  // namespace

// Either the owner gets a subscription to the speed keys, or speech handles them and the result is
// null. The stack keeps the subscription and ends it on pop or reset, so the owner must not end it
// itself.
HANDLE cSoundChannelLockStatic::PlayContextPush(const PlayContext& context, const char* file, unsigned line,
                                                BtnhubCallback callback, void* user)
{
  static const char* const kWho = "cSoundChannelLockStatic::PlayContextPush";
  sdlog_message("%s+: HandlingBySynthesis: %d bDocMode %d rewindContext %d func '%s' line %u", kWho,
                context.HandlingBySynthesis, context.bDocMode, context.rewindContext, file ? file : "", line);
  // The marker is not a callable address, so it is turned into null before it could reach
  // btnhub_subscribe. It is logged as an error only when the owner was to handle the keys.
  if (callback == PLAYCONTEXT_NO_HANDLER) {
    callback = nullptr;
    // "speed-key handler not given", in Windows-1251.
    if (!context.HandlingBySynthesis)
      sdlog_error("%s: \xee\xe1\xf0\xe0\xe1\xee\xf2\xf7\xe8\xea \xea\xed\xee\xef\xee\xea \xf1\xea\xee\xf0\xee\xf1\xf2\xe8 "
                  "\xed\xe5 \xe7\xe0\xe4\xe0\xed. %s:%u",
                  kWho, file ? file : "", line);
  }
  const HANDLE subscription =
      context.HandlingBySynthesis ? nullptr : btnhub_subscribe(speech_speed_keys(), callback, user);
  _speedHandlingPush(context, file, line, subscription);
  sdlog_message("%s-", kWho);
  return subscription;
}

void cSoundChannelLockStatic::_speedHandlingPush(const PlayContext& context, const char* file, unsigned line,
                                                 HANDLE subscription)
{
  sContextElement element;
  element.file = file ? file : "";
  element.line = line;
  element.context = context;
  // Read before this context sets its own mode, so the matching pop can bring back the mode in
  // force before the push.
  element.savedCountMode = kbd_get_count_mode();
  element.subscription = subscription;
  {
    std::lock_guard<std::recursive_mutex> guard(m_contextLock);
    // Only the top context may receive speed keys, so the previous owner's subscription is
    // suspended, not ended, and resumes when this context is popped.
    if (!m_stack.empty() && m_stack.back().subscription)
      btnhub_suspend(m_stack.back().subscription, 1);
    m_stack.push_back(std::move(element));
    setFlagsFromTop();
  }
  kbd_set_count_mode(context.rewindContext);
}

void cSoundChannelLockStatic::PlayContextPop(const char* file, unsigned line)
{
  sdlog_message("%s+: func '%s' line %u", "cSoundChannelLockStatic::PlayContextPop", file ? file : "", line);
  // Pushes and pops must be paired in reverse order: the count mode restored is the one saved by
  // whichever context is on top, and file and line serve only the log.
  kbd_set_count_mode(_speedHandlingPop(file, line));
}

// Removes the top context; the count mode to restore.
int cSoundChannelLockStatic::_speedHandlingPop(const char* file, unsigned line)
{
  std::lock_guard<std::recursive_mutex> guard(m_contextLock);
  if (m_stack.empty()) {
    sdlog_error("%s from %s:%u: stack is empty!", "cSoundChannelLockStatic::_speedHandlingPop", file ? file : "",
                line);
    setFlagsFromTop();
    // With nothing to pop, the count mode falls back to 0.
    return 0;
  }
  // A copy, because pop_back destroys the element while its subscription and count mode are still
  // needed.
  const sContextElement top = m_stack.back();
  m_stack.pop_back();
  btnhub_unsubscribe(top.subscription);
  if (!m_stack.empty() && m_stack.back().subscription)
    btnhub_suspend(m_stack.back().subscription, 0);
  setFlagsFromTop();
  return top.savedCountMode;
}

// The caller holds the context lock.
void cSoundChannelLockStatic::setFlagsFromTop()
{
  // An empty stack counts as prompts. For example, pushing g_playCtxDocument gives 1 and 1,
  // pushing g_playCtxRewind2 on top gives 0 and 0, and popping that gives 1 and 1 again.
  g_speedKeysBySpeech = m_stack.empty() ? 1 : m_stack.back().context.HandlingBySynthesis;
  g_speedDocMode = m_stack.empty() ? 0 : m_stack.back().context.bDocMode;
}

// Ends every subscription, including suspended ones lower in the stack. The saved count modes are
// ignored and the mode is set to 0, as no owner is left.
void cSoundChannelLockStatic::speedHandlingReset()
{
  {
    std::lock_guard<std::recursive_mutex> guard(m_contextLock);
    while (!m_stack.empty()) {
      const sContextElement& top = m_stack.back();
      sdlog_error("%s: stack not empty! pop hangling %s from %s:%u", "cSoundChannelLockStatic::_speedHandlingReset",
                  top.context.HandlingBySynthesis ? "ENABLED" : "DISABLED", top.file.c_str(), top.line);
      btnhub_unsubscribe(top.subscription);
      m_stack.pop_back();
    }
    setFlagsFromTop();
  }
  kbd_set_count_mode(0);
}

void cSoundChannelLockStatic::onSpeedKey(int delta)
{
  {
    std::lock_guard<std::recursive_mutex> guard(m_contextLock);
    // The key is dropped when the top context handles the speed keys itself or when interception
    // is off.
    if (!g_speedKeysBySpeech || !g_interceptSpeedKeys)
      return;
    // Steps add up until they are applied, so two presses of +1 during a phrase become one change
    // of +2. The event is set under the same lock, so applySpeed sees both together.
    m_speedDelta += delta;
    SetEvent(hSpeedChangeEvent);
  }
  // A speaking phrase sees the event, breaks and applies the change itself.
  if (!phraseTryLock())
    return;
  // Ends the announcement of the previous key before the rate changes and a new one starts.
  stopSpeedWorker();
  applySpeed(true);
  phraseUnlock();
}

// Whoever gets here first consumes the change; a later caller finds the event reset and returns
// without announcing anything.
void cSoundChannelLockStatic::applySpeed(bool announce)
{
  {
    std::lock_guard<std::recursive_mutex> guard(m_contextLock);
    if (!speedChangePending())
      return;
    // Taking the steps and resetting the event under one lock keeps a key pressed meanwhile from
    // being lost: it waits, then sets the event anew.
    const int delta = std::exchange(m_speedDelta, 0);
    ResetEvent(hSpeedChangeEvent);
    const sRateSetting rateSetting = speech_rate_setting(g_speedDocMode != 0);
    const char* key = rateSetting.key;
    cSettingsRuntime* settings = cSettingsRuntime::getInstance(true);
    // A stored index outside the table is brought into range before the step is added to it.
    const int current =
        speech_rate_clamp(settings ? settings->getInt(key, rateSetting.defaultIndex) : rateSetting.defaultIndex);
    if (delta == 0) {
      if (settings)
        settings->setInt(key, SPEECH_RATE_RESET, true);
      m_announceKind = eAnnounceDefault;
      m_announcePercent = g_speechSpeedPercent[SPEECH_RATE_RESET];
    } else if (current + delta < 0 || current + delta >= SPEECH_RATE_COUNT) {
      // A step past either end leaves the setting as it was and only selects the error signal. At
      // index 0, for example, a delta of -1 gives -1 and is refused.
      m_announceKind = eAnnounceError;
    } else {
      if (settings)
        settings->setInt(key, current + delta, true);
      m_announceKind = eAnnouncePercent;
      m_announcePercent = g_speechSpeedPercent[current + delta];
    }
  }
  // Must stay outside the context lock: startSpeedWorker may wait for the old announcer, which
  // takes that lock in announce, and the two would block each other.
  if (announce)
    startSpeedWorker();
}

void cSoundChannelLockStatic::stopSpeedWorker()
{
  std::lock_guard<std::mutex> guard(m_announcerLock);
  stopSpeedWorkerLocked();
}

// The caller holds the announcer lock.
void cSoundChannelLockStatic::stopSpeedWorkerLocked()
{
  // An announcer that finished by itself still has its handle here; it is closed by the next stop.
  if (!m_hAnnouncer)
    return;
  SetEvent(m_hAnnouncerStop);
  WaitForSingleObject(m_hAnnouncer, INFINITE);
  CloseHandle(m_hAnnouncer);
  m_hAnnouncer = nullptr;
  // Reset only after the thread has ended; the event is manual-reset, so left set it would also
  // meet the next announcer.
  ResetEvent(m_hAnnouncerStop);
}

void cSoundChannelLockStatic::startSpeedWorker()
{
  std::lock_guard<std::mutex> guard(m_announcerLock);
  // Stopping the old thread and storing the new handle happen under one lock, so two callers
  // cannot leave two announcers running.
  stopSpeedWorkerLocked();
  m_hAnnouncer = CreateThread(nullptr, 0, worker, this, 0, &m_announcerId);
  if (!m_hAnnouncer)
    sdlog_error("%s: announcer not started", "cSoundChannelLockStatic::startSpeedWorker");
}

DWORD cSoundChannelLockStatic::worker(void* self)
{
  sdlog_message("%s started, TID %d", "cSoundChannelLockStatic::worker", static_cast<int>(GetCurrentThreadId()));
  // The thread works on the channel passed as self, so the channel must outlive it; shutdown waits
  // for it through stopSpeedWorker.
  return static_cast<cSoundChannelLockStatic*>(self)->announce();
}

// Says the last applied change; 1 when it was said (or the error signal played), else 0.
DWORD cSoundChannelLockStatic::announce()
{
  int kind = 0;
  int percent = 0;
  {
    // Takes kind and percent as a pair and releases the lock before the slow playing, so speed
    // keys are not held up and a later change cannot mix the two values.
    std::lock_guard<std::recursive_mutex> guard(m_contextLock);
    kind = m_announceKind;
    percent = m_announcePercent;
  }
  if (kind == eAnnounceError) {
    sdlog_message("%s: beep 3 times", "cSoundChannelLockStatic::worker");
    const HANDLE keys = btnhub_subscribe(speech_key_set(ePhraseKeyStandard), nullptr, this);
    // The key subscription is made for this one signal and ended right after it.
    const int played = PlaySignal(eSignalError, 0, keys);
    btnhub_unsubscribe(keys);
    return played ? 1 : 0;
  }
  // The announcer speaks while a key thread may hold the phrase lock, so it speaks unlocked.
  cComplexPhrase phrase(ePhraseKeyStandard);
  phrase.setUnlocked(true);
  // The percentage is spoken only for a normal step; a reset is announced by the default message
  // instead, although its percentage is stored too.
  if (kind == eAnnouncePercent)
    phrase.appendPercent(static_cast<uint64_t>(percent));
  else
    phrase.appendMessage("MSGID_SPEED_DEFAULT");
  return phrase.flush(eSoundProfileNarrator) ? 1 : 0;
}

HANDLE SoundChannelPushContext(const PlayContext& context, const char* file, unsigned line, BtnhubCallback callback)
{
  return cSoundChannelLockStatic::instance().PlayContextPush(context, file, line, callback, nullptr);
}

HANDLE SoundChannelPushFlags(uint8_t HandlingBySynthesis, uint8_t bDocMode, const char* file, unsigned line,
                             BtnhubCallback callback, void* user)
{
  // The rewind counter is 0, so the push also sets the count mode to 0 until the pop.
  const PlayContext context{HandlingBySynthesis, bDocMode, 0};
  return cSoundChannelLockStatic::instance().PlayContextPush(context, file, line, callback, user);
}

void SoundChannelPopContext(const char* file, unsigned line)
{
  cSoundChannelLockStatic::instance().PlayContextPop(file, line);
}

void SoundChannelSpeedReset()
{
  cSoundChannelLockStatic& channel = cSoundChannelLockStatic::instance();
  // Interception comes back on here even if EnableInterceptScancodes had turned it off; emptying
  // the stack then returns the speed keys to speech.
  g_interceptSpeedKeys = 1;
  channel.speedHandlingReset();
}

void SoundChannelSpeedKey(int delta)
{
  cSoundChannelLockStatic::instance().onSpeedKey(delta);
}

void EnableInterceptScancodes(int flag)
{
  // Called only so that the channel exists; the flag itself is global. With 0, onSpeedKey ignores
  // its keys whatever context is on top.
  cSoundChannelLockStatic::instance();
  g_interceptSpeedKeys = flag;
}
