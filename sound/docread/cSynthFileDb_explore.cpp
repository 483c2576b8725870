// Exploring a document by word, by character or by character name: the unit under the cursor
// is spoken, and JoystickLeft and JoystickRight (pressed, or held for a step a second) move.
#include "sound/docread/cSynthFileDb.h"

#include "app/keyboard/kbd.h"
#include "app/keyboard/sleep_timer.h"
#include "app/log/sdlog.h"
#include "documents/navigator/cDocDbNavigator.h"
#include "platform/clock/clock.h"
#include "sound/messages/playmsg.h"
#include "sound/player/PlayResult.h"
#include "sound/signals/signals.h"

#include <algorithm>
#include <string>

namespace {

constexpr uint32_t kKeyPollMs = 100;
constexpr uint32_t kHeldStepMs = 1000;
constexpr int kMaxStepCount = 255;

// The unit as the navigator hands it out, in one UTF-16 unit per wchar_t.
std::wstring wide(const std::u16string& text)
{
  return std::wstring(text.begin(), text.end());
}

// The unit under the cursor for the mode; negative on failure.
int currentUnit(cDocDbNavigator& navigator, int mode, std::wstring& unit)
{
  if (mode == cSynthFileDb::kModeWord) return navigator.currentWord(unit);
  if (mode == cSynthFileDb::kModeChar) return navigator.currentCharForSpeech(unit);
  return navigator.currentCharName(unit);
}

// The spoken name of a blank, a line break or another control character; null for others.
const char* specialName(const std::wstring& unit)
{
  if (unit == L" ") return "пробел";
  if (unit == L"\r") return "символ возврата каретки";
  if (unit == L"\n") return "символ новой строки";
  if (!unit.empty() && unit[0] < 32) return "непечатный символ";
  return nullptr;
}

// Speaks the unit with the narrator; 1 when it was heard to the end.
int speakUnit(cDocDbNavigator& navigator, const std::wstring& unit)
{
  if (const char* name = specialName(unit)) return SayTextUtf8(name);
  std::string text1251;
  if (!navigator.database()->toCp1251(unit, text1251)) {
    sdlog_error("cSynthFileDb::navigate: cannot convert wstring '%s' to cp1251",
                navigator.database()->toUtf8(unit).c_str());
    return SayTextUtf8("Нечитаемые символы в строке");
  }
  return SayTextCp1251(text1251.c_str());
}

}  // namespace

int cSynthFileDb::navigate(int mode)
{
  m_stepForward = false;
  m_stepBackward = false;
  std::wstring unit;
  if (currentUnit(*m_navigator, mode, unit) < 0) return ePlayError;
  m_offset = position();
  progress(eSynthProgressMoved, 0);

  bool heard = false;
  for (;;) {
    int key = ePlayContinue;
    int step = 0;
    for (;;) {
      if (!heard) heard = speakUnit(*m_navigator, unit) == 1;
      if (SleepTimerExpired()) SayMessageOrSignal("MSGID_SLEEP_IN_MINUTE", true);
      key = checkKeyboard();
      step = heldStep();
      if (step != 0 || (key != ePlayContinue && key != kReadAgain)) break;
      Sleep(kKeyPollMs);
    }
    int direction = 0;
    if (key == ePlayContinue) direction = step;
    if (key == ePlayKeyNext) direction = 1;
    if (key == ePlayKeyPrevious) direction = -1;
    if (direction == 0) {
      m_navigator->seekOffset(m_offset);
      progress(eSynthProgressEnded, m_offset);
      return key;
    }
    const int moved = exploreStep(mode, direction > 0, unit);
    if (moved < 0) {
      sdlog_error("cSynthFileDb::navigate: database error %d at offset %u", moved,
                  static_cast<unsigned>(m_offset));
      m_readFailed = true;
      m_navigator->seekOffset(m_offset);
      progress(eSynthProgressEnded, m_offset);
      return ePlayError;
    }
    if (moved > 0) {
      heard = false;
    } else {
      // At the edge the navigator's cursor may have run past the unit; the listener stays on it.
      m_navigator->seekOffset(m_offset);
    }
    m_offset = position();
    progress(eSynthProgressMoved, m_offset);
  }
}

// Moves one unit and hands it out; at the document's edge says so and stays. 1 moved, 0 at
// the edge, negative on a database error.
int cSynthFileDb::exploreStep(int mode, bool forward, std::wstring& unit)
{
  std::wstring word;
  wchar_t ch = 0;
  int moved = 0;
  if (mode == kModeWord)
    moved = forward ? m_navigator->nextWord(word) : m_navigator->prevWord(word);
  else
    moved = forward ? m_navigator->nextChar(ch) : m_navigator->prevChar(ch);
  if (moved > 0) {
    if (mode == kModeWord) unit = word;
    else unit = wide(mode == kModeChar ? cDocDbNavigator::charForSpeech(static_cast<char16_t>(ch))
                                       : cDocDbNavigator::charName(static_cast<char16_t>(ch)));
    return moved;
  }
  if (moved < 0) return moved;

  const int scheme = g_aloud_scheme.load();
  if (scheme == 2 || scheme == 3) {
    BeepSignal(eSignalError);
  } else if (mode == kModeWord) {
    SayMessage(forward ? "MSGID_LAST_WORD" : "MSGID_FIRST_WORD", true);
  } else if (mode == kModeChar) {
    SayMessage(forward ? "MSGID_LAST_CHARACTER" : "MSGID_FIRST_CHARACTER", true);
  }
  return 0;
}

int cSynthFileDb::heldStep()
{
  const int heldMs = kbd_get_rewind_ms();
  const uint32_t now = GetTickCount();
  if (heldMs == 0) {
    m_stepTick = now;
    m_stepCount = 0;
    return 0;
  }
  const bool forward = heldMs > 0;
  if (forward != m_stepForward || forward == m_stepBackward) {
    m_stepForward = forward;
    m_stepBackward = !forward;
    m_stepTick = now;
    m_stepCount = 0;
    return 0;
  }
  if (now - m_stepTick < kHeldStepMs) return 0;
  m_stepTick = now;
  m_stepCount = std::min(m_stepCount + 1, kMaxStepCount);
  return forward ? 1 : -1;
}
