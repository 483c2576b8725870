/*
 * Lets the user step three time fields by key, then turns them into a new book position.
 * time_editor resets the shared g_time_editor_fields, checks the start value through
 * time_editor_step and loops on pollKey, while stepWhileHeld handles the up and down keys. A step
 * is tried on a copy and stored only if fits accepts the resulting total, so Play hands applyJump
 * a time that was already checked. On the other ways out the position stays untouched.
 */
#include "app/editors/time_editor.h"

#include "app/hooks/help_context.h"
#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "app/menus/menu_hooks.h"
#include "app/menus/menu_timer.h"
#include "platform/clock/clock.h"
#include "sound/messages/aloud_quantities.h"
#include "sound/messages/playmsg.h"
#include "sound/numbers/gender.h"
#include "sound/numbers/number_words.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/signals/signals.h"
#include "sound/speech/sound_types.h"

#include <cstdint>

std::array<int, 3> g_time_editor_fields{};

namespace {

constexpr int kFieldCount = 3;
constexpr int kTenStepFromRepeat = 6;
constexpr int64_t kEndMarginSeconds = 15;
constexpr int kFromEndStartSeconds = 15;
constexpr uint32_t kPollMs = 100;
constexpr uint32_t kRepeatDelayMs = 1000;

struct FieldInfo {
  int limit;  // values 0 .. limit-1
  int gender;
  const char* const* forms;
  int64_t seconds;  // seconds of one unit
};

// Indexed by eTimeField, so the rows must keep that order. The gender goes with each number so
// that the numeral agrees with its unit's noun.
const FieldInfo kFields[kFieldCount] = {
    {2400, eGenderMasculine, kHourForms, 3600},
    {60, eGenderFeminine, kMinuteForms, 60},
    {60, eGenderFeminine, kSecondForms, 1},
};

bool validKind(int kind) { return kind >= eTimeJumpBackward && kind <= eTimeJumpForward; }

// Tops out at 2399:59:59, which is 8639999 seconds, so applyJump can narrow the sum to int.
int64_t totalSeconds(const std::array<int, 3>& fields)
{
  int64_t total = 0;
  for (int i = 0; i < kFieldCount; ++i) total += fields[i] * kFields[i].seconds;
  return total;
}

// Whether a jump of `t` seconds by `kind` lands inside the book and short of its last 15 s.
bool fits(int64_t t, int64_t position, int64_t duration, int kind)
{
  switch (kind) {
  case eTimeJumpFromStart:
    return t <= duration - kEndMarginSeconds;
  case eTimeJumpFromEnd:
    return t >= kFromEndStartSeconds && t <= duration;
  case eTimeJumpForward:
    return position + t <= duration - kEndMarginSeconds;
  case eTimeJumpBackward:
    // The second test matters only when the position already lies in the last 15 s: at 95 of 100,
    // t = 0 leaves 95 > 85 and is refused, so time_editor ends at once.
    return t <= position && position - t <= duration - kEndMarginSeconds;
  default:
    return false;
  }
}

// A ten-step lands on a multiple of 10; from 0 it goes to 10 whichever way.
int tenStep(int value, int step)
{
  if (value == 0) return 10;
  value += step < 0 ? -10 : 10;
  // Rounds to the nearer ten in the step's direction: 15 up gives 25, then 20; 25 down gives 15,
  // then 10, then 20. A negative result, such as 5 down to -5, is left for the caller to wrap.
  if (value > 0 && value % 10 != 0) {
    value -= value % 10;
    if (step < 0) value += 10;
  }
  return value;
}

// The unit after the field's value, in a phrase that keys cannot break.
void sayUnit(int field)
{
  const int value = g_time_editor_fields[field];
  say_plain(plural_pick(kFields[field].forms, static_cast<uint64_t>(value)), ePhraseKeyUnbreakable);
}

void sayField(int field)
{
  AloudNumber(g_time_editor_fields[field], kFields[field].gender);
  sayUnit(field);
}

void sayWholeValue()
{
  cComplexPhrase phrase(ePhraseKeyStandard);
  for (int i = 0; i < kFieldCount; ++i) {
    const int value = g_time_editor_fields[i];
    phrase.appendNumber(value, kFields[i].gender);
    phrase.appendMessage(plural_pick(kFields[i].forms, static_cast<uint64_t>(value)));
  }
  phrase.flush(eSoundProfileNarrator);
}

// The next key: a key code from the mailbox (restarting the menu timer), or 4 for a pending
// player event; 0 once the menu timer has run out.
int pollKey()
{
  for (;;) {
    // Tested on every round, so the time-out is noticed even if no key comes; the wait below is
    // bounded by kPollMs.
    if (g_menu_timer.load() <= 0) return eScanNone;
    const int key = kbd_take_pending_key();
    if (key != eScanNone) {
      MenuRestartTimer();
      return key;
    }
    if (kbd_peek_key(0, true) == eScanForceStop) return eScanForceStop;
    kbd_wait_key_event(clock_deadline(kPollMs));
  }
}

// Relies on the fields having passed fits for the same position, duration and kind, which keeps a
// backward jump from going below 0. From the end, 15 s in a 3600 s book gives 3585.
void applyJump(int* position, int duration, int kind)
{
  const int t = static_cast<int>(totalSeconds(g_time_editor_fields));
  switch (kind) {
  case eTimeJumpBackward:
    *position -= t;
    break;
  case eTimeJumpFromEnd:
    *position = duration - t < 0 ? 0 : duration - t;
    break;
  case eTimeJumpForward:
    *position += t;
    break;
  default:
    *position = t;
    break;
  }
}

// Steps while the step key stays held: the second step after a second of holding, then one
// per poll, ten-steps from the sixth on; the unit follows once the key is let go.
void stepWhileHeld(int key, int field, int position, int duration, int kind)
{
  const int step = key == eScanJoystickUp ? 1 : -1;
  bool accepted = time_editor_step(field, position, duration, 1, step, kind);
  const uint32_t firstStep = GetTickCount();
  int count = 1;
  // A release and a new press, which quick taps bring while a step is spoken, end the hold.
  const uint32_t pressedAt = kbd_held_since();
  const auto sameHold = [key, pressedAt] { return kbd_held_key() == key && kbd_held_since() == pressedAt; };
  while (sameHold()) {
    kbd_wait_key_event(clock_deadline(kPollMs));
    if (!sameHold()) break;
    // Only the second step waits out the full second; count stays 1 until then. The unsigned
    // difference stays right when the tick count wraps.
    if (count == 1 && GetTickCount() - firstStep < kRepeatDelayMs) continue;
    ++count;
    // Holding up from 0 gives 1, 2, 3, 4, 5, then 15 rounded to 10, then 20, since count is 6 on
    // the sixth step.
    accepted = time_editor_step(field, position, duration, count, step, kind);
  }
  // Reflects the last step only: after a refused one the error signal stands without a unit.
  if (accepted) sayUnit(field);
  MenuRestartTimer();
}

void runKeyboardHelp()
{
  const MenuHooks hooks = menu_hooks();
  if (hooks.runKeyboardHelp) hooks.runKeyboardHelp();
  else BeepSignal(eSignalError);
}

}  // namespace

bool time_editor_step(int field, int position, int duration, int repeatCount, int step, int kind)
{
  if (field < 0 || field >= kFieldCount || !validKind(kind)) {
    sdlog_error("%s: bad field %d or kind %d", "time_editor_step", field, kind);
    return false;
  }
  const FieldInfo& info = kFields[field];
  const bool ten = repeatCount >= kTenStepFromRepeat;
  int value = ten ? tenStep(g_time_editor_fields[field], step) : g_time_editor_fields[field] + step;
  // Fields wrap without carrying into their neighbour: 59 minutes plus 1 becomes 0 and the hours
  // stay. Below 0, a single step goes to 59 and a ten-step to 50.
  if (value >= info.limit) value = 0;
  if (value < 0) value = ten ? info.limit - 10 : info.limit - 1;
  std::array<int, 3> fields = g_time_editor_fields;
  fields[field] = value;
  if (!fits(totalSeconds(fields), position, duration, kind)) {
    BeepSignal(eSignalError);
    return false;
  }
  g_time_editor_fields[field] = value;
  sdlog_debug("%s: field %d set to %d", "time_editor_step", field, value);
  // A step of 0 is time_editor's check of the start value, which sayField speaks later.
  if (step != 0) AloudNumber(value, info.gender);
  return true;
}

bool time_editor(int* position, int duration, int kind)
{
  const cKbdHelpContextGuard help("CTXID_TIME_FREQ_EDITOR", "time_editor");
  g_time_editor_fields = {0, 0, kind == eTimeJumpFromEnd ? kFromEndStartSeconds : 0};
  if (!position || !validKind(kind)) {
    sdlog_error("%s: bad position or kind %d", "time_editor", kind);
    return false;
  }
  if (!time_editor_step(eTimeFieldHours, *position, duration, 0, 0, kind)) return false;
  int field = eTimeFieldHours;
  for (;;) {
    kbd_wait_release();
    sayField(field);
    MenuRestartTimer();
    // Only left and right leave the inner loop without returning, so the field is announced again
    // after a move but not after a wrong key.
    bool fieldChanged = false;
    while (!fieldChanged) {
      const int key = pollKey();
      switch (key) {
      case eScanNone:
        return false;
      case eScanPlay:
        sayWholeValue();
        applyJump(position, duration, kind);
        return true;
      case eScanStop:
        SayMessageOrSignal("MSGID_CANCELLED_1", false);
        return false;
      case eScanForceStop:
        sdlog_debug("%s: exit with FALSE (eScanForceStop)", "time_editor");
        return false;
      case eScanJoystickDown:
      case eScanJoystickUp:
        stepWhileHeld(key, field, *position, duration, kind);
        break;
      case eScanJoystickLeft:
        field = (field + kFieldCount - 1) % kFieldCount;
        fieldChanged = true;
        break;
      case eScanJoystickRight:
        field = (field + 1) % kFieldCount;
        fieldChanged = true;
        break;
      case eScanKbdHelp:
        runKeyboardHelp();
        break;
      default:
        BeepSignal(eSignalError);
        break;
      }
    }
  }
}
