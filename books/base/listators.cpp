/*
 * Walks a number or a percentage up or down while a key is held, voicing the values on the way.
 * Both loops share one round: snapToUnit lines the value up, a unit is added in the direction of
 * travel, the result is checked against the ends, stored and voiced, and keyStaysHeld decides
 * whether to go round again. Unless the scheme, or navigation mode for numbers, calls for speech
 * at once, the first step gets at most a signal and later ones are spoken.
 */
#include "books/base/listators.h"

#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "books/base/cBookBase.h"
#include "platform/clock/clock.h"
#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/signals/signals.h"
#include "sound/speech/sound_types.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr int kKeyLookMs = 100;
constexpr int kKeyLooks = 5;
constexpr int kStepsPerUnit = 5;
constexpr int kLargestUnit = 100;

// Each step lands on a multiple of `unit` in the direction of travel.
int64_t snapToUnit(int64_t value, int64_t unit, int direction)
{
  const int64_t rest = value % unit;
  if (rest == 0) return value;
  // Rounds against the travel because the caller then adds a whole unit: 12 going up by 10 becomes
  // 10 and lands on 20, and 12 going down by 5 becomes 15 and lands on 10.
  return direction > 0 ? value - rest : value + (unit - rest);
}

// False as soon as no key is held; a key that the hold put into the mailbox is taken.
bool keyStaysHeld()
{
  for (int look = 0; look < kKeyLooks; ++look) {
    Sleep(kKeyLookMs);
    if (kbd_held_key() == eScanNone) return false;
  }
  kbd_get_key_nowait(0, true);
  return true;
}

void directionSignal(int direction)
{
  if (g_aloud_scheme.load() == 2) BeepSignal(direction < 0 ? eSignalPrevious : eSignalNext);
}

bool schemeSaysNumbers()
{
  const int scheme = g_aloud_scheme.load();
  return scheme == 0 || scheme == 1;
}

}  // namespace

int listator_number(cBookBase* reader, const char* msgid, unsigned max, int start, unsigned* value, int direction,
                    bool* moved)
{
  *moved = false;
  int64_t number = start;
  *value = static_cast<unsigned>(start);
  bool speak = (reader && reader->isNavMode()) || schemeSaysNumbers();
  bool messageSaid = false;
  int64_t unit = 1;
  int stepsLeft = kStepsPerUnit;
  for (;;) {
    number = snapToUnit(number, unit, direction) + direction * unit;
    if (number <= 0) {
      *value = 1;
      return 0;
    }
    if (number > static_cast<int64_t>(max)) {
      *value = max;
      return 1;
    }
    *value = static_cast<unsigned>(number);
    if (speak) {
      cComplexPhrase phrase(ePhraseKeyStandard);
      if (!messageSaid && msgid) phrase.appendMessage(msgid);
      messageSaid = true;
      phrase.appendNumber(static_cast<int>(number), 0);
      phrase.flush(eSoundProfileNarrator);
    } else {
      directionSignal(direction);
      speak = true;
    }
    // Leaving before *moved is set makes a short press from 7 give 8 with *moved still false.
    if (!keyStaysHeld()) return 2;
    *moved = true;
    // Five held steps use up a unit: from 7 the run is 8 to 12 by ones, then 20 and 30 by tens.
    if (--stepsLeft == 0) {
      unit = std::min<int64_t>(unit * 10, kLargestUnit);
      stepsLeft = kStepsPerUnit;
    }
  }
}

void listator_percent(unsigned start, unsigned* value, int direction, int step)
{
  static const char* const kPercentForms[3] = {"MSGID_PERCENT1", "MSGID_PERCENT2", "MSGID_PERCENT3"};
  constexpr int64_t kHighest = 99;
  const bool speakNumbers = schemeSaysNumbers();
  // snapToUnit divides by the step, so zero must not get through.
  const int64_t stepSize = step > 0 ? step : 1;
  int64_t current = start;
  *value = start;
  sdlog_message("%s+: strat form %u", "cBookBase::listator_percent", start);
  int64_t lastSaid = -1;
  for (bool firstPass = true;; firstPass = false) {
    int64_t next = snapToUnit(current, stepSize, direction) + direction * stepSize;
    if (next < 0) {
      *value = 0;
      if (!speakNumbers) {
        BeepSignal(eSignalError);
        return;
      }
      if (lastSaid == 0) break;
      next = 0;
    } else if (next > kHighest) {
      if (!speakNumbers) {
        BeepSignal(eSignalError);
        return;
      }
      // The end is spoken once before the loop stops: 95 going up by 5 gives 100, is cut to 99 and
      // said, and the next round finds lastSaid at 99.
      if (lastSaid == kHighest) break;
      next = kHighest;
    }
    if (speakNumbers || !firstPass) {
      cComplexPhrase phrase(ePhraseKeyStandard);
      // lastSaid is still -1 for the first spoken number, so that one alone carries the percent
      // word.
      phrase.appendNumber(static_cast<int>(next), 0, nullptr, lastSaid < 0 ? kPercentForms : nullptr);
      phrase.flush(eSoundProfileNarrator);
      lastSaid = next;
    } else {
      directionSignal(direction);
    }
    current = next;
    *value = static_cast<unsigned>(current);
    if (!keyStaysHeld()) break;
  }
  sdlog_message("%s-: stopped_at %u", "cBookBase::listator_percent", *value);
}
