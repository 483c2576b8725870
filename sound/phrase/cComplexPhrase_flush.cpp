/*
 * Speaks the collected chunks in order and stops at the first break. flush holds the channel's
 * phrase lock, sets the channel up and repeats _flush while a speed change interrupts it. _flush
 * joins neighbouring texts into one synthesiser task and hands neighbouring clips to _playBlobs as
 * one run, asking checkBreak before each chunk. A result of 0 means go on throughout, and any
 * other value is the reason that ends the flush.
 */
#include "sound/phrase/cComplexPhrase.h"

#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "app/text/cu_convert.h"
#include "app/text/text_strings.h"
#include "keyhub/btnhub.h"
#include "sound/phrase/phrase_clip_header.h"
#include "sound/speech/cSoundChannelLockStatic.h"

#include <new>

namespace {

// Holds the channel's phrase lock for one flush, released on every way out.
class cPhraseLockGuard {
public:
  explicit cPhraseLockGuard(cSoundChannelLockStatic& channel) : m_channel(channel)
  {
    m_channel.phraseLock();
  }
  ~cPhraseLockGuard() { m_channel.phraseUnlock(); }
  cPhraseLockGuard(const cPhraseLockGuard&) = delete;
  cPhraseLockGuard& operator=(const cPhraseLockGuard&) = delete;

private:
  cSoundChannelLockStatic& m_channel;
};

void logBreakCode(const char* what, int code)
{
  // Each of these lines is written twice, as the device has always logged them.
  for (int i = 0; i < 2; ++i)
    sdlog_message("cComplexPhrase::checkBreak: %s scancode %8.8x", what, static_cast<unsigned>(code));
}

}  // namespace

int cComplexPhrase::flush(int profile)
{
  // This path takes no lock, leaves the profile and key kind of the channel alone and does not
  // repeat after a speed change.
  if (m_unlocked) {
    _flush();
    return 1;
  }
  int result = 0;
  {
    cPhraseLockGuard lock(*m_channel);
    m_channel->setSoundProfile(static_cast<eSoundProfile>(profile));
    m_channel->setKeyKind(m_mode);
    result = _flush();
    // The chunks are still there, so after a speed change the phrase starts again from its first
    // chunk.
    while (result == eSpeechBreakSpeed) {
      m_channel->applySpeed(false);
      result = _flush();
    }
    // Clearing has to wait until the repeats are over, and it happens while the lock is still
    // held.
    clear();
  }
  return result == eSpeechBreakNone ? 1 : 0;
}

int cComplexPhrase::checkBreak()
{
  // A pending speed change wins over a queued key.
  if (m_channel->speedChangePending())
    return eSpeechBreakSpeed;
  if (!m_subscription) {
    // Without a subscription the mailbox is the only place a key shows; it is dropped so that
    // it does not linger for the next loop.
    if (kbd_pending_key() != 0)
      kbd_get_key_nowait(0, false);
    return eSpeechBreakNone;
  }
  // The poll with 0 only looks at the code, and the one with 1 below takes it off the queue. A key
  // that breaks without discard therefore stays queued.
  const int code = btnhub_poll(m_subscription, 0);
  if (code == 0)
    return eSpeechBreakNone;
  for (const PhraseBreakKey* key = breakKeys(); key->code != 0; ++key) {
    if (key->code != static_cast<uint32_t>(code))
      continue;
    if (key->discard) {
      logBreakCode("Discard", code);
      btnhub_poll(m_subscription, 1);
    }
    if (key->brk) {
      logBreakCode("Break by", code);
      return eSpeechBreakKey;
    }
    // The first row with the code decides, and a row without the break mark lets speech go on.
    break;
  }
  return eSpeechBreakNone;
}

int cComplexPhrase::_flush()
{
  if (m_chunks.empty())
    return eSpeechBreakNone;
  std::string joined;
  std::vector<std::string> joinedLines;
  std::string log;
  bool clipRunOpen = false;
  size_t clipRunStart = 0;

  // Ends the flush at the first break; every way out writes the log line below.
  auto speak = [&]() -> int {
    // For text, text, clip, clip, text this starts one synthesiser task for chunks 0 and 1, one
    // play task for 2 and 3, and a last synthesiser task for 4.
    for (size_t i = 0; i < m_chunks.size(); ++i) {
      const PhraseChunk& chunk = m_chunks[i];
      if (const int reason = checkBreak()) {
        sdlog_message("BREAK IN cComplexPhrase::flush() by %s",
                      reason == eSpeechBreakKey ? "scancode" : "speed change");
        // Texts gathered in joined but not yet started are dropped here.
        return reason;
      }
      if (!log.empty())
        log += ' ';
      log += chunk.logText;
      if (chunk.isClip()) {
        // The texts gathered so far must start before the clip, or the speaking order would
        // change.
        if (!joined.empty()) {
          const int started = m_channel->StartSynthTask(joined.c_str(), std::move(joinedLines), m_secret);
          joined.clear();
          joinedLines.clear();
          if (started) {
            log += " <break>";
            return started;
          }
        }
        if (!clipRunOpen) {
          clipRunOpen = true;
          clipRunStart = i;
        }
        continue;
      }
      if (clipRunOpen) {
        clipRunOpen = false;
        if (const int played = _playBlobs(clipRunStart, i)) {
          log += " <break>";
          return played;
        }
      }
      std::string text = chunk.speechText;
      trim_left_ws(text);
      trim_right_ws(text);
      joined += ' ';
      joined += text;
      joinedLines.push_back(m_secret ? "***" : chunk.transcript);
    }
    // At most one kind is left over here, because a clip starts the gathered texts and a text
    // closes the clip run.
    if (clipRunOpen) {
      if (const int played = _playBlobs(clipRunStart, m_chunks.size()))
        return played;
    }
    if (!joined.empty()) {
      if (const int started = m_channel->StartSynthTask(joined.c_str(), std::move(joinedLines), m_secret))
        return started;
    }
    // The tasks have only been started so far, so a break during the remaining speech is reported
    // by this wait.
    return m_channel->WaitFinish();
  };
  const int result = speak();
  const std::string shown = m_secret ? std::string("***") : cu_utf8_to_cp1251(log);
  sdlog_message("%s: %s", "cComplexPhrase::_flush", shown.c_str());
  return result;
}

int cComplexPhrase::_playBlobs(size_t first, size_t end)
{
  if (first >= end)
    return eSpeechBreakNone;
  m_errorText.clear();
  // Swapping with an empty vector releases the memory of the previous run, whereas clear() would
  // keep its capacity.
  std::vector<uint8_t>().swap(m_joinedClips);
  std::vector<std::string> lines;
  for (size_t i = first; i < end; ++i) {
    if (const int reason = checkBreak())
      return reason;
    const PhraseChunk& chunk = m_chunks[i];
    if (chunk.clip.empty())
      continue;
    size_t offset = 0;
    // Only the bytes from the audio offset onwards are joined, so no clip's header ends up in the
    // middle of the sound.
    if (const char* error = phrase_clip_audio_offset(chunk.clip.data(), chunk.clip.size(), &offset)) {
      m_errorText = error;
      break;
    }
    try {
      m_joinedClips.insert(m_joinedClips.end(), chunk.clip.begin() + offset, chunk.clip.end());
    } catch (const std::bad_alloc&) {
      m_errorText = "MSGID_LOW_MEMORY";
      break;
    }
    lines.push_back(m_secret ? "***" : chunk.transcript);
  }
  // One bad clip keeps the whole run silent, including the good clips before it, since nothing has
  // been started yet.
  if (!m_errorText.empty()) {
    sdlog_error("%s: %s", "cComplexPhrase::_playBlobs", m_errorText.c_str());
    return eSpeechBreakError;
  }
  // The joined bytes sit in a member, so the pointer remains valid after this function returns,
  // until the next run replaces them.
  return m_channel->StartPlayTask(m_joinedClips.data(), m_joinedClips.size(), std::move(lines));
}
