/*
 * Asks the user a question by voice and turns the next keys into an answer. Each dialog restarts
 * the menu timer, speaks its prompt and reads keys through menu_wait_key, whose eScanNone result
 * is the time-out. The result is 1 for consent and 0 otherwise, so a caller can treat every other
 * way out as a refusal.
 */
#include "app/menus/confirm.h"

#include "app/keyboard/kbd.h"
#include "app/menus/menu_timer.h"
#include "sound/messages/aloud.h"
#include "sound/messages/aloud_quantities.h"
#include "sound/messages/playmsg.h"
#include "sound/numbers/gender.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/speech/sound_types.h"

namespace {

constexpr int kNumberMin = 1;
constexpr int kNumberMax = 1000;

bool isYes(int key) { return key == eScanPlay || key == eScanFuncPlay; }

void sayCancelledUnbreakable() { SayMessageOrSignal("MSGID_CANCELLED_1", false); }

}  // namespace

int WaitConfirm()
{
  MenuRestartTimer();
  const int key = menu_wait_key();
  if (isYes(key)) return 1;
  // A pending player event (low battery) answers "no" without a word; so does the time-out.
  if (key == eScanNone || key == eScanForceStop) return 0;
  AloudCancelled();
  return 0;
}

int AskConfirm()
{
  MenuRestartTimer();
  SayMessageOrSignal("MSGID_CONFIRM_PLEASE", true);
  return WaitConfirm();
}

int AskConfirmWillBe(const char* messageId)
{
  MenuRestartTimer();
  {
    // The phrase object lives only in this block, so it is gone before the key wait starts.
    cComplexPhrase phrase(ePhraseKeyStandard);
    phrase.appendMessage("MSGID_WILLBE");
    phrase.appendPause();
    phrase.appendMessage(messageId);
    phrase.appendPause();
    phrase.appendMessage("MSGID_CONFIRM_PLEASE");
    phrase.flush(eSoundProfileNarrator);
  }
  for (;;) {
    const int key = menu_wait_key();
    if (isYes(key)) return 1;
    if (key == eScanNone || key == eScanForceStop) return 0;
    if (key == eScanStop) {
      sayCancelledUnbreakable();
      return 0;
    }
    SayMessageOrSignal("MSGID_CONFIRM_PLEASE", true);
    // menu_wait_key restarted the timer when the key came, before the question was repeated; this
    // second restart gives the full time after that call.
    MenuRestartTimer();
  }
}

int AskConfirmNumber(int initial, int* value)
{
  MenuRestartTimer();
  SayMessageOrSignal("MSGID_CONFIRM_PLEASE", true);
  int number = initial;
  for (;;) {
    const int key = menu_wait_key();
    switch (key) {
    case eScanPlay:
      *value = number;
      return 1;
    case eScanNone:
    case eScanStop:
    case eScanForceStop:
      sayCancelledUnbreakable();
      return 0;
    case eScanJoystickLeft:
      // The range is a ring: from 1 a step left gives 1000, and from 1000 a step right gives 1.
      number = number <= kNumberMin ? kNumberMax : number - 1;
      AloudNumber(number, eGenderMasculine);
      break;
    case eScanJoystickRight:
      number = number >= kNumberMax ? kNumberMin : number + 1;
      AloudNumber(number, eGenderMasculine);
      break;
    default:
      break;
    }
  }
}
