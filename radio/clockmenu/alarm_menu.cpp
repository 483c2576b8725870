// The alarm submenu: on/off, minute, hour and melody of the edited alarm, and the exit that
// stores it and arms the board.
#include "app/log/sdlog.h"
#include "radio/clock/alarm_ring.h"
#include "radio/clock/alarm_setting.h"
#include "radio/clock/clock_alarm.h"
#include "radio/clock/clock_calendar.h"
#include "radio/clockmenu/clock_menus.h"
#include "radio/clockmenu/field_step.h"
#include "sound/messages/aloud_clock.h"
#include "sound/messages/aloud_quantities.h"
#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/player/PlayResult.h"
#include "sound/speech/sound_types.h"

#include <cstring>

namespace {

// Melodies are held as 0 to 3 and spoken as 1 to 4.
constexpr int kMelodies = 4;
constexpr int kGenderFeminine = 1;
// Passed to the assert log in place of __LINE__, so the logged text stays the same when the code
// moves; a test looks for this number.
constexpr int kFieldAssertLine = 427;

// Replaces the whole setting, not just the time: 30:70, enabled, with melody 2 becomes 12:00, off,
// with melody 0.
void resetInvalidAlarm(AlarmSetting& alarm)
{
  if (IsAlarmValid(alarm)) return;
  alarm = AlarmSetting{12, 0, 0, 0};
}

// Play on the minute or hour item: the value and whether the alarm is on.
bool sayAlarmField(int context, void*)
{
  AlarmSetting& alarm = clock_edit_state().alarm;
  if (!IsAlarmValid(alarm)) {
    alarm.enabled = 0;
    SayMessageOrSignal("MSGID_ALARM_TIME_NOTSET", true);
    return true;
  }
  // The mask removes the step-by-five bit, which shares the context with the field number.
  if ((context & kClockFieldMask) == eAlarmFieldMinute)
    AloudNumber(alarm.minute, kGenderFeminine);
  else
    AloudNumber(alarm.hour, 0);
  AloudAlarmState(alarm);
  return true;
}

void alarmStepUp(int context, void*) { StepAlarmField(+1, context); }
void alarmStepDown(int context, void*) { StepAlarmField(-1, context); }

void toggleEnabled(int, void*)
{
  AlarmSetting& alarm = clock_edit_state().alarm;
  alarm.enabled = alarm.enabled ? 0 : 1;
  clock_edit_state().changed |= kClockAlarmChanged;
  // This can undo the toggle: with an hour of 24 the check behind it sets enabled back to 0 and
  // says why.
  SayAlarmWillBe();
}

bool sayWillBe(int, void*)
{
  SayAlarmWillBe();
  return true;
}

void melodyUp(int, void*) { ChooseAlarmMelody(+1); }
void melodyDown(int, void*) { ChooseAlarmMelody(-1); }

// A melody that cannot be played ends the chooser; the menu stays open with its edits.
bool melodyPlay(int, void*)
{
  ChooseAlarmMelody(0);
  return true;
}

// Play on the submenu: the alarm as it would be edited.
bool sayAlarm(int, void*)
{
  // Refills the state first, so that edits left from an earlier visit are not read out.
  clock_edit_begin();
  AloudAlarm();
  return true;
}

void fill(MenuElement& item, MenuStepFn up, MenuStepFn down, MenuPlayFn play)
{
  item.m_onUp = up;
  item.m_onDown = down;
  item.m_onPressPlayButton = play;
  item.m_onExit = cbOnClockItemDone;
}

bool is(const MenuElement& item, const char* msgid)
{
  return item.m_msg_on_select != nullptr && std::strcmp(item.m_msg_on_select, msgid) == 0;
}

}  // namespace

void StepAlarmField(int direction, int context)
{
  const int field = context & kClockFieldMask;
  // Stops here because the choice below treats every field other than the hour as the minute.
  if (field >= 2) {
    sdlog_assert_failed(__FILE__, kFieldAssertLine, "context < 2");
    return;
  }
  ClockEditState& state = clock_edit_state();
  // Must come before the step, so that stepping starts from a value in range: an invalid alarm
  // stepped up by an hour reads 13:00.
  resetInvalidAlarm(state.alarm);
  const int step = (context & kClockStepByFive) ? 5 : 1;
  uint8_t& value = field == eAlarmFieldHour ? state.alarm.hour : state.alarm.minute;
  // The sum is done in int and narrowed afterwards, so hour 0 stepped down is -1 and wraps to 23.
  // Minute 59 stepped up by five drops to 55, reaches 60 and wraps to 0.
  value = static_cast<uint8_t>(StepWithWrap(value, direction, step, 0, field == eAlarmFieldHour ? 23 : 59));
  AloudNumber(value, field == eAlarmFieldMinute ? kGenderFeminine : 0);
  state.changed |= kClockAlarmChanged;
}

bool CheckAlarmTimeSet()
{
  ClockEditState& state = clock_edit_state();
  if (!IsAlarmValid(state.alarm)) {
    state.alarm.enabled = 0;
    SayMessageOrSignal("MSGID_ALARM_TIME_NOTSET", true);
    return false;
  }
  // An alarm needs a running clock to fire against, so both the flag and the edited time itself
  // must be good.
  if (!(state.valid & kClockTimeSet) || !IsTimeValid(state.dateTime)) {
    state.alarm.enabled = 0;
    SayMessageOrSignal("MSGID_TIME_NOT_SET", true);
    return false;
  }
  return true;
}

void SayAlarmWillBe()
{
  // The check runs only for an enabled alarm. When it fails, its reason is spoken first and "will
  // be off" follows; an alarm already off gets only the latter.
  const bool on = clock_edit_state().alarm.enabled && CheckAlarmTimeSet();
  SayMessageOrSignal(on ? "MSGID_ALARM_WILLBE_ON" : "MSGID_ALARM_WILLBE_OFF", true);
}

int ChooseAlarmMelody(int direction)
{
  ClockEditState& state = clock_edit_state();
  for (;;) {
    // The remainder brings a stored number above 3 into range. Adding kMelodies - 1 steps down
    // without going negative: from 0, (0 + 3) % 4 = 3.
    int melody = state.alarm.melody % kMelodies;
    if (direction < 0) melody = (melody + kMelodies - 1) % kMelodies;
    if (direction > 0) melody = (melody + 1) % kMelodies;
    // Written before the melody plays, so the choice stays in the edited alarm however the chooser
    // ends.
    state.alarm.melody = static_cast<uint8_t>(melody);
    state.changed |= kClockAlarmChanged;
    cComplexPhrase phrase(ePhraseKeyStandard);
    phrase.appendMessage("MSGID_MELODY");
    phrase.appendNumber(melody + 1, 0);
    phrase.flush(eSoundProfileNarrator);
    // Starting from "completed" makes the loop play at least once and repeat the melody until
    // something else ends it.
    int played = ePlayFragmentCompleted;
    while (played == ePlayFragmentCompleted) played = PlayAlarmMelody(melody, true);
    switch (played) {
      case ePlayError:
      case ePlayBadFile:
      case ePlayNoFilesFound:
        // Stepping on would play the same unplayable file for ever.
        return 0;
      case ePlayStop:
      case ePlayKeyPrevious:
      case ePlayKeyPlay:
        return 1;
      // Up and Down only set the direction; the next round takes the step, announces the new
      // number and plays it.
      case ePlayKeyUp:
        direction = +1;
        break;
      case ePlayKeyDown:
        direction = -1;
        break;
      default:
        break;
    }
  }
}

void cbOnSetAlarmExit(int, void*, MenuElement*)
{
  ClockEditState& state = clock_edit_state();
  // Set only when Stop came before any confirmed change; the stored alarm and the board are then
  // left alone. After a confirmed change the state already holds just the confirmed values.
  if (state.cancelled) return;
  // Has to stay ahead of ApplyAlarmSetting, which is handed only a flag and not the alarm.
  StoreAlarmSetting(state.alarm);
  sdlog_warning("cbOnSetAlarmExit: alarm %u:%2.2u, enabled %u, melody %u", unsigned{state.alarm.hour},
                unsigned{state.alarm.minute}, unsigned{state.alarm.enabled}, unsigned{state.alarm.melody});
  if (!IsTimeValid(state.dateTime)) state.valid &= static_cast<uint8_t>(~kClockTimeSet);
  if (state.alarm.enabled && !(state.valid & kClockTimeSet)) SayMessageOrSignal("MSGID_TIME_NOT_SET", true);
  ApplyAlarmSetting(true);
}

void clockFillAlarmMenu(MenuElement& submenu)
{
  submenu.m_onEnter = cbOnEnterClockMenu;
  submenu.m_onPressPlayButton = sayAlarm;
  submenu.m_onCancel = cbOnCancelClockMenu;
  submenu.m_onExit = cbOnSetAlarmExit;
  // The child list ends with a null pointer and may be missing altogether. Items are found by
  // message id, so their order in the tree does not matter, and an unknown item keeps its
  // callbacks.
  for (MenuElement** child = submenu.m_children; child != nullptr && *child != nullptr; ++child) {
    MenuElement& item = **child;
    // With only two states, up and down do the same.
    if (is(item, "MSGID_ALARM_ACTIVATE")) fill(item, toggleEnabled, toggleEnabled, sayWillBe);
    if (is(item, "MSGID_SET_ALARM_MINUTE") || is(item, "MSGID_SET_ALARM_HOUR"))
      fill(item, alarmStepUp, alarmStepDown, sayAlarmField);
    if (is(item, "MSGID_MELODY_CHOOSE")) fill(item, melodyUp, melodyDown, melodyPlay);
  }
}
