// Reading a converted document sentence by sentence, the key check of reading, and seeking.
#include "sound/docread/cSynthFileDb.h"

#include "app/keyboard/kbd.h"
#include "app/keyboard/sleep_timer.h"
#include "app/log/sdlog.h"
#include "documents/navigator/KeepFirstWords.h"
#include "documents/navigator/cDocDbNavigator.h"
#include "platform/clock/clock.h"
#include "sound/docread/docread_hooks.h"
#include "sound/messages/aloud_device.h"
#include "sound/messages/playmsg.h"
#include "sound/player/PlayResult.h"
#include "sound/player/play_context.h"
#include "sound/player/play_keys.h"

#include <algorithm>

namespace {

constexpr int kReadingMode = 2;
constexpr int kSynthesiserProfile = 3;
constexpr uint32_t kIdleKeyWaitMs = 50;
// Spelled as Windows-1251 bytes because it takes the place of converted text handed to
// appendText1251.
const char* const kUnreadable =
    "\xcd\xe5\xf7\xe8\xf2\xe0\xe5\xec\xfb\xe5 \xf1\xe8\xec\xe2\xee\xeb\xfb \xe2 "
    "\xf1\xf2\xf0\xee\xea\xe5";  // "Нечитаемые символы в строке"

// Closes the navigator's database on every way out of an operation.
class cOpenDocument {
public:
  cOpenDocument(cDocDbNavigator& navigator, const std::string& path)
      : m_navigator(navigator), m_open(navigator.open(path)) {}
  // Runs after a failed open as well. The object must stay in scope for as long as the operation
  // uses the navigator.
  ~cOpenDocument() { m_navigator.releaseDatabase(); }
  // A copy would release the same navigator's database a second time.
  cOpenDocument(const cOpenDocument&) = delete;
  cOpenDocument& operator=(const cOpenDocument&) = delete;
  bool isOpen() const { return m_open; }

private:
  cDocDbNavigator& m_navigator;
  bool m_open;
};

}  // namespace

cSynthFileDb::cSynthFileDb()
    : cComplexPhrase(kReadingMode), m_navigator(std::make_unique<cDocDbNavigator>(docread_firmware_build())) {}

cSynthFileDb::~cSynthFileDb() = default;

void cSynthFileDb::setProgressCallback(SynthProgressCallback callback, void* userData)
{
  m_callback = callback;
  m_userData = userData;
}

void cSynthFileDb::progress(int kind, int32_t offset)
{
  if (m_callback) m_callback(kind, offset, m_userData, 0);
}

int32_t cSynthFileDb::position() const
{
  // The cursor counts from the start of the current sentence: a sentence at 120 with the cursor at
  // 5 gives 125.
  return m_navigator->currentOffset() + m_navigator->cursor();
}

int cSynthFileDb::play(const std::string& path, int32_t start, int mode)
{
  // Cleared first, so that readFailed() speaks of this call even when it returns early.
  m_readFailed = false;
  cOpenDocument document(*m_navigator, path);
  if (!document.isOpen()) {
    sdlog_error("cSynthFileDb::play: cannot open %s", path.c_str());
    SayMessageOrSignal("MSGID_ERROR", true);
    return ePlayError;
  }
  const int positioned = seek(start);
  // Continuing after the end leaves nothing to read, so it counts as completed, like a start past
  // the end.
  if (positioned == 0 || positioned == kContinueFromEnd) return ePlayFragmentCompleted;
  if (positioned < 0) return ePlayError;
  // Exploring reports its own progress and puts the navigator back itself, so it skips the steps
  // below.
  if (mode == kModeWord || mode == kModeChar || mode == kModeCharName) return navigate(mode);

  const int result = readSentences(mode);
  progress(eSynthProgressEnded, m_offset);
  m_navigator->seekOffset(m_offset);
  sdlog_message("%s: _offset after break: %u", "cSynthFileDb::play", static_cast<unsigned>(m_offset));
  // readSentences gives ePlayContinue only after a database error. The caller gets the same result
  // as at the document's end and tells the two apart by readFailed().
  return result == ePlayContinue ? ePlayFragmentCompleted : result;
}

// The sentence loop; ePlayContinue when the document (or the database) ran out.
int cSynthFileDb::readSentences(int mode)
{
  cPlayContextGuard context(g_playCtxDocument, __FILE__, __LINE__);
  std::wstring text = m_navigator->sentenceText();
  // The text changes only when the step at the bottom succeeds, so every continue speaks the same
  // sentence again.
  for (;;) {
    m_offset = m_navigator->currentOffset();
    progress(eSynthProgressMoved, m_offset);
    std::string text1251;
    if (!m_navigator->database()->toCp1251(text, text1251)) {
      const std::string utf8 = m_navigator->database()->toUtf8(text);
      sdlog_error("cSynthFileDb::play: cannot convert wstring '%s' to cp1251", utf8.c_str());
      text1251 = kUnreadable;
    }
    int rewindMs = 0;
    bool rewindEnded = false;
    if (mode == kModeSkim) {
      // The sign of the value gives the direction: a negative one makes the step below go back.
      // While it is not 0, only the first words of each sentence are spoken.
      rewindMs = kbd_get_rewind_ms();
      rewindEnded = kbd_take_rewind_ended() != 0;
      if (rewindMs != 0) text1251 = KeepFirstWords(text1251);
    }
    // On the pass that sees the end of the hold nothing is spoken; the loop goes straight on to
    // the keys and the next step.
    if (!rewindEnded) {
      appendText1251(text1251.c_str());
      if (flush(kSynthesiserProfile) == 0) m_navigator->seekOffset(m_offset);
    }
    if (SleepTimerExpired()) {
      SayMessageOrSignal("MSGID_SLEEP_IN_MINUTE", true);
      continue;
    }
    // Keys are examined only after speaking has returned, and before the step, so a key that ends
    // reading leaves m_offset at the sentence just spoken.
    const int key = checkKeyboard();
    if (key == kReadAgain) continue;
    if (key != ePlayContinue) return key;
    const int stepped = rewindMs < 0 ? m_navigator->prevSentence(text) : m_navigator->nextSentence(text);
    if (stepped == 0) return ePlayFragmentCompleted;
    if (stepped < 0) {
      sdlog_error("cSynthFileDb::play: database error %d after offset %u", stepped,
                  static_cast<unsigned>(m_offset));
      m_readFailed = true;
      return ePlayContinue;
    }
  }
}

int cSynthFileDb::checkKeyboard()
{
  // The remote button comes first; when it has a result, the keyboard is not looked at.
  if (const int remote = play_remote_button_result(); remote != ePlayContinue) return remote;
  const int waiting = kbd_peek_key(0, false);
  if (waiting == eScanNone) {
    // This pause also paces callers that poll in a loop, as navigate does.
    Sleep(kIdleKeyWaitMs);
    return ePlayContinue;
  }
  // A player event breaks without a key in the mailbox.
  const int taken = kbd_take_pending_key();
  const int key = taken != eScanNone ? taken : waiting;
  // Also speaks the lock's prompts, and the blocked prompt for any key while locked.
  if (kbd_handle_lock_key(key, 0)) return kReadAgain;
  // The lock has had its turn before this test, so an ignored key can still work the lock. The
  // test comes before all the others, so an eScanAny entry holds back even eScanForceStop. The key
  // was taken above and is dropped.
  const bool ignored = std::any_of(m_ignoreKeys.begin(), m_ignoreKeys.end(),
                                   [key](int code) { return code == key || code == eScanAny; });
  if (ignored) return ePlayContinue;
  if (key == eScanForceStop) return ePlayStop;
  if (key == eScanSleep) {
    AloudTimeAndStatus();
    return kReadAgain;
  }
  if (key == eScanContextHelp) return ePlayKeyHelp;
  if (key == eScanKbdHelp) return kKbdHelp;
  const int result = play_key_result(key);
  // A key without a play result has still been used up here, so the sentence is asked for again
  // rather than passed over.
  return result != ePlayContinue ? result : kReadAgain;
}

int cSynthFileDb::seek(int32_t start)
{
  int32_t end = 0;
  if (start == kLastSentence) {
    if (!m_navigator->seekLast(end)) return -1;
    m_offset = m_navigator->currentOffset();
    return 1;
  }
  // Only checks that there is a last sentence and moves to it; m_offset keeps its old value.
  if (start == kContinueFromEnd) return m_navigator->seekLast(end) ? kContinueFromEnd : -1;
  if (m_navigator->seekOffset(start) == 0) return -1;
  // The navigator may stop short of the offset: if 130 is asked for and it stands at 128, the
  // answer is 0 and m_offset stays as it was.
  if (position() != start) return 0;
  m_offset = start;
  return 1;
}

int cSynthFileDb::findParagraph(const std::string& path, int32_t offset, bool forward, int32_t& found)
{
  cOpenDocument document(*m_navigator, path);
  if (!document.isOpen() || m_navigator->seekOffset(offset) == 0) return -1;
  const int moved = forward ? m_navigator->nextParagraph() : m_navigator->prevParagraph();
  // On 0 or a failure the caller's variable is left untouched.
  if (moved > 0) found = position();
  return moved;
}

int cSynthFileDb::findSentence(const std::string& path, int32_t offset, bool forward, int32_t& found,
                               bool& hasMore)
{
  cOpenDocument document(*m_navigator, path);
  if (!document.isOpen() || m_navigator->seekOffset(offset) == 0) return -1;
  std::wstring text;
  const int moved = forward ? m_navigator->nextSentence(text) : m_navigator->prevSentence(text);
  if (moved <= 0) return moved;
  found = position();
  // The look-ahead must start from the sentence just found. It may overwrite the text and move the
  // navigator freely, since the document is closed on return. A database error during it counts as
  // no further sentence.
  m_navigator->seekOffset(found);
  hasMore = (forward ? m_navigator->nextSentence(text) : m_navigator->prevSentence(text)) > 0;
  return moved;
}

int32_t cSynthFileDb::getLastOffset(const std::string& path)
{
  cOpenDocument document(*m_navigator, path);
  int32_t end = 0;
  // The left test guards the right one: seekLast runs only on an open document.
  if (!document.isOpen() || !m_navigator->seekLast(end)) return -1;
  return end;
}

int cSynthFileDb::queryPage(const std::string& path, int32_t page, int32_t& pageOffset, int32_t& pageCount)
{
  cOpenDocument document(*m_navigator, path);
  if (!document.isOpen()) return -1;
  return m_navigator->database()->offsetOfPage(page, pageOffset, pageCount);
}
