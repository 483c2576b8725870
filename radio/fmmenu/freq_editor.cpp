/*
 * Lets the user set an FM frequency by joystick, held as a whole number of hundredths of a
 * megahertz and spoken as it changes. The key loop in freq_editor works on a copy clamped to the
 * band and writes it back only on Play; Stop, a player event or the menu timer running out leaves
 * the caller's value alone. Left and Right choose the part kept in g_part, which Up and Down then
 * step and speak, repeating while the key is held.
 */
#include "radio/fmmenu/freq_editor.h"

#include "app/hooks/help_context.h"
#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "app/menus/menu_hooks.h"
#include "app/menus/menu_timer.h"
#include "platform/clock/clock.h"
#include "radio/fmplayer/fm_band.h"
#include "sound/messages/playmsg.h"
#include "sound/numbers/gender.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/signals/signals.h"
#include "sound/speech/sound_types.h"

#include <algorithm>

namespace {

constexpr uint32_t kHoldPollMs = 10;
constexpr uint32_t kRepeatAfterMs = 500;

// The part being edited; every run starts on the megahertz.
int g_part = eFreqEditMhz;

// The unit's form follows the last digits of the megahertz: 102 to 104 take MHZ2, while 87 and 112
// take MHZ1, the teens being excluded first.
const char* mhzUnit(int value)
{
  const int mhz = value / 100;
  if (mhz % 100 >= 10 && mhz % 100 <= 20) return "MSGID_MHZ1";
  if (mhz % 10 >= 2 && mhz % 10 <= 4) return "MSGID_MHZ2";
  return "MSGID_MHZ1";
}

void sayStart(int value)
{
  cComplexPhrase phrase(ePhraseKeyStandard);
  phrase.appendFrequency(value);
  phrase.flush(eSoundProfileNarrator);
}

// The next key: one from the mailbox, or 4 for a pending player event; 0 when none came.
int takeKey()
{
  // A key in the mailbox goes first. The peek below answers only for a forced stop; any other key
  // seen there counts as none.
  const int key = kbd_take_pending_key();
  if (key != eScanNone) return key;
  return kbd_peek_key(0, true) == eScanForceStop ? eScanForceStop : eScanNone;
}

// Steps while Up or Down stays held: one more step each 500 ms of holding, spoken as bare
// numbers; the unit follows once the key is let go. Another key ends the holding.
void repeatWhileHeld(int key, int& value)
{
  const int direction = key == eScanJoystickUp ? 1 : -1;
  bool repeated = false;
  uint32_t heldSince = GetTickCount();
  // A new key in the mailbox ends the repeat and stays there for the main loop to take.
  while (g_menu_timer.load() > 0 && kbd_pending_key() == eScanNone) {
    kbd_wait_key_event(clock_deadline(kHoldPollMs));
    const int held = kbd_held_key();
    if (held == eScanNone) break;
    if (held != key) continue;
    if (GetTickCount() - heldSince < kRepeatAfterMs) continue;
    // Counting starts again from each repeat, so a hold of about 1.2 seconds adds two steps, near
    // 500 and 1000 ms.
    heldSince = GetTickCount();
    repeated = true;
    if (freq_editor_step(value, direction, g_part)) freq_editor_say(value, g_part, true, false);
    // Keeps the menu timer from running out during a long hold.
    MenuRestartTimer();
  }
  if (repeated) freq_editor_say(value, g_part, false, true);
}

}  // namespace

bool freq_editor_step(int& value, int direction, int part)
{
  int mhz = value / 100;
  int hundredths = value % 100;
  if (part == eFreqEditHundredths) {
    // Hundredths wrap within the same megahertz and never carry: reaching 100 gives 0, and going
    // below 0 gives 95.
    hundredths += SI4705_STEP_FREQ * direction;
    if (hundredths < 0) hundredths = 95;
    if (hundredths >= 100) hundredths = 0;
    // At the top of the band any hundredths would lie outside it, so the step is refused with a
    // signal and the value stays as it was.
    if (value >= FM_BAND_HIGH && hundredths != 0) {
      BeepSignal(eSignalError);
      return false;
    }
    value = mhz * 100 + hundredths;
    return true;
  }
  mhz += direction;
  // Lets the top megahertz be reached from a fraction. With a band ending at 10800, 10750 up gives
  // 10800; without this it would give 10850 and wrap to the bottom.
  if (mhz == FM_BAND_HIGH / 100) hundredths = 0;
  value = mhz * 100 + hundredths;
  if (value > FM_BAND_HIGH) value = FM_BAND_LOW;
  if (value < FM_BAND_LOW) value = FM_BAND_HIGH;
  return true;
}

// Number and unit are asked for separately so that a held key can speak bare numbers and leave the
// unit for the release.
void freq_editor_say(int value, int part, bool sayNumber, bool sayUnit)
{
  cComplexPhrase phrase(ePhraseKeyStandard);
  if (part == eFreqEditHundredths) {
    if (sayNumber) phrase.appendNumber(value % 100, eGenderFeminine);
    if (sayUnit) {
      phrase.appendMessage("MSGID_HUNDREDTHS2");
      phrase.appendMessage("MSGID_MHZ1");
    }
  } else {
    if (sayNumber) phrase.appendNumber(value / 100, eGenderMasculine);
    if (sayUnit) phrase.appendMessage(mhzUnit(value));
  }
  phrase.flush(eSoundProfileNarrator);
}

bool freq_editor(int* frequency)
{
  const cKbdHelpContextGuard help("CTXID_TIME_FREQ_EDITOR", "freq_editor");
  g_part = eFreqEditMhz;
  sayStart(*frequency);
  // A frequency outside the band, such as 0, starts from the nearest edge.
  int value = std::clamp(*frequency, FM_BAND_LOW, FM_BAND_HIGH);
  MenuRestartTimer();
  while (g_menu_timer.load() > 0) {
    const int key = takeKey();
    switch (key) {
    case eScanNone:
      kbd_wait_key_event(clock_deadline(kHoldPollMs));
      // Skips the timer restart at the end of the loop, so idle waiting counts towards the
      // time-out.
      continue;
    case eScanJoystickLeft:
    case eScanJoystickRight:
      g_part = key == eScanJoystickLeft ? eFreqEditMhz : eFreqEditHundredths;
      freq_editor_say(value, g_part, true, true);
      break;
    case eScanJoystickUp:
    case eScanJoystickDown:
      if (freq_editor_step(value, key == eScanJoystickUp ? 1 : -1, g_part)) freq_editor_say(value, g_part, true, true);
      MenuRestartTimer();
      repeatWhileHeld(key, value);
      break;
    case eScanPlay:
      *frequency = std::min(value, FM_BAND_HIGH);
      return true;
    case eScanStop:
    case eScanForceStop:
      say_plain("MSGID_CANCELLED_1", ePhraseKeyUnbreakable);
      return false;
    case eScanKbdHelp:
      if (const auto hook = menu_hooks().runKeyboardHelp) hook();
      else BeepSignal(eSignalError);
      break;
    default:
      BeepSignal(eSignalError);
      break;
    }
    MenuRestartTimer();
  }
  // A time-out returns the same result as a cancel, but without speaking.
  sdlog_message("%s: time-out", "freq_editor");
  return false;
}
