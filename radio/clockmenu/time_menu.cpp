// The time-and-date submenu: its fields stepped on the edited copy of the clock, and the exit
// that sets the system clock from the fields that changed.
#include "app/log/sdlog.h"
#include "radio/clock/clock_alarm.h"
#include "radio/clock/clock_calendar.h"
#include "radio/clock/clock_set.h"
#include "radio/clockmenu/clock_menus.h"
#include "radio/clockmenu/field_step.h"
#include "sound/messages/aloud_clock.h"
#include "sound/messages/aloud_quantities.h"
#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/speech/sound_types.h"

namespace {

// Stored years count from here, so 24 is 2024 and its February has 29 days.
constexpr unsigned kCentury = 2000;
constexpr int kGenderFeminine = 1;

struct sFieldRange {
  int minimum;
  int maximum;
};

// Year, month and day as stored, without the weekday: the fields may pass through dates that
// do not exist (31 February) while they are stepped.
bool dateInRange(const ClockDateTime& date)
{
  // The check runs on a copy, so whatever IsDateValid writes, such as the weekday, stays out of
  // the caller's record.
  ClockDateTime copy = date;
  return IsDateValid(copy, true);
}

// Returns a pointer into the record itself, so the caller steps the field in place; an unknown
// field gives null and must be refused before use.
uint8_t* fieldOf(ClockDateTime& record, int field)
{
  switch (field) {
    case eClockFieldYear: return &record.year;
    case eClockFieldMonth: return &record.month;
    case eClockFieldDay: return &record.day;
    case eClockFieldHour: return &record.hour;
    case eClockFieldMinute: return &record.minute;
    default: return nullptr;
  }
}

// Both limits are inclusive. The day's upper limit depends on the record's month and year, so the
// date must be a real one by the time this is called: February 2024 gives 1 to 29, and a step up
// from 29 wraps to 1.
sFieldRange rangeOf(const ClockDateTime& record, int field)
{
  switch (field) {
    case eClockFieldYear: return {13, 99};
    case eClockFieldMonth: return {1, 12};
    case eClockFieldDay: return {1, MonthLength(record.month, kCentury + record.year)};
    case eClockFieldHour: return {0, 23};
    default: return {0, 59};
  }
}

bool isDateField(int field)
{
  // Relies on the field constants being ordered with year, month and day before hour and minute.
  return field <= eClockFieldDay;
}

void sayStepped(int field, int value)
{
  if (field == eClockFieldMonth)
    AloudMonthGenitive(value);
  else
    AloudNumber(value, field == eClockFieldMinute ? kGenderFeminine : 0);
}

// Play on a field: its value, or why there is none.
bool sayField(int context, void*)
{
  const ClockEditState& state = clock_edit_state();
  const int field = context & kClockFieldMask;
  // A half of the clock that is not set has no value to read out, so the message takes its place.
  // Time and date are judged separately: the hour can be spoken while the date is still unset.
  if (!isDateField(field) && !(state.valid & kClockTimeSet)) {
    SayMessageOrSignal("MSGID_TIME_NOT_SET", true);
    return true;
  }
  if (isDateField(field) && !(state.valid & kClockDateSet)) {
    SayMessageOrSignal("MSGID_DATE_NOT_SET", true);
    return true;
  }
  const ClockDateTime& edited = state.dateTime;
  switch (field) {
    case eClockFieldMinute: AloudNumber(edited.minute, kGenderFeminine); break;
    case eClockFieldHour: AloudNumber(edited.hour, 0); break;
    case eClockFieldDay: AloudDayOfMonth(edited.day); break;
    case eClockFieldMonth: AloudMonthGenitive(edited.month); break;
    default: AloudNumber(edited.year, 0); break;
  }
  return true;
}

void stepUp(int context, void*) { StepDateTimeField(+1, context); }
void stepDown(int context, void*) { StepDateTimeField(-1, context); }

// Play on the submenu: the clock as it would be edited.
bool sayDateAndTime(int, void*)
{
  // Play can come before the submenu is entered, so the edit is begun here, ahead of reading its
  // copy.
  clock_edit_begin();
  const ClockDateTime& edited = clock_edit_state().dateTime;
  AloudDate(edited);
  AloudTime(edited, false);
  return true;
}

}  // namespace

// Changes only the edited copy; the system clock waits for cbOnSetTimeExit. The order matters:
// impossible values are reset first, then the range is taken, then the field is stepped and
// spoken.
void StepDateTimeField(int direction, int context)
{
  ClockEditState& state = clock_edit_state();
  ClockDateTime& edited = state.dateTime;
  const int field = context & kClockFieldMask;
  uint8_t* value = fieldOf(edited, field);
  if (value == nullptr) {
    sdlog_error("StepDateTimeField: no field %d", field);
    return;
  }
  const int step = (context & kClockStepByFive) ? 5 : 1;
  // A step on any field, even the hour, first replaces an impossible date. With 31 February 2031,
  // a step up on the year resets to 13-01-01 and then gives year 14, because the value pointer
  // looks into the same record.
  if (!dateInRange(edited)) {
    edited.year = 13;
    edited.month = 1;
    edited.day = 1;
    edited.weekday = 1;
  }
  // An invalid time starts again from noon, so one minute up from it gives 12:01.
  if (!IsTimeValid(edited)) {
    edited.hour = 12;
    edited.minute = 0;
    edited.second = 0;
  }
  // Must follow the resets, since the day's limit is read from the month and year they may have
  // replaced.
  const sFieldRange range = rangeOf(edited, field);
  // The changed bit tells the exit which half to write; the valid bit lets a clock that was never
  // set be spoken and written once a field has been stepped.
  if (isDateField(field)) {
    state.changed |= kClockDateChanged;
    state.valid |= kClockDateSet;
  } else {
    state.changed |= kClockTimeChanged;
    state.valid |= kClockTimeSet;
  }
  *value = static_cast<uint8_t>(StepWithWrap(*value, direction, step, range.minimum, range.maximum));
  sayStepped(field, *value);
  // Called to bring the weekday in line with the new date. The result is ignored because a date
  // may be impossible between two steps, as when 31 January moves to February.
  IsDateValid(edited, true);
}

void cbOnSetTimeExit(int, void*, MenuElement*)
{
  ClockEditState& state = clock_edit_state();
  // A cancelled edit leaves before anything is set or said.
  if (state.cancelled) return;
  ClockDateTime& edited = state.dateTime;
  if (!IsTimeValid(edited)) state.valid &= static_cast<uint8_t>(~kClockTimeSet);
  cComplexPhrase phrase(ePhraseKeyStandard);
  if (!(state.valid & kClockTimeSet)) {
    phrase.appendMessage("MSGID_TIME_NOT_SET");
  } else if (state.changed & kClockTimeChanged) {
    // The new minute starts at the moment of leaving: 10:20:40 with the minute stepped once is set
    // as 10:21:00.
    edited.second = 0;
    if (SetTime(edited)) {
      phrase.appendMessage("MSGID_TIME_OK");
      phrase.appendCurrentTime();
    } else {
      phrase.appendMessage("MSGID_ERROR");
    }
  }
  phrase.appendPause();
  // Checked apart from the time, so an edit left at 31 February reports the date as not set while
  // a time set just above stands.
  if (!IsDateValid(edited, true)) state.valid &= static_cast<uint8_t>(~kClockDateSet);
  if (!(state.valid & kClockDateSet)) {
    phrase.appendMessage("MSGID_DATE_NOT_SET");
  } else if (state.changed & kClockDateChanged) {
    if (SetDate(edited)) {
      phrase.appendMessage("MSGID_DATE_OK");
      phrase.appendCurrentDate();
    } else {
      phrase.appendMessage("MSGID_ERROR");
    }
  }
  phrase.flush(eSoundProfileNarrator);
  // The clock may have moved past or before the alarm.
  ApplyAlarmSetting(false);
}

// The children share one set of callbacks and are told apart by the field in their context. The
// child array ends with null, and a submenu without one is accepted.
void clockFillTimeMenu(MenuElement& submenu)
{
  submenu.m_onEnter = cbOnEnterClockMenu;
  submenu.m_onPressPlayButton = sayDateAndTime;
  submenu.m_onCancel = cbOnCancelClockMenu;
  submenu.m_onExit = cbOnSetTimeExit;
  for (MenuElement** child = submenu.m_children; child != nullptr && *child != nullptr; ++child) {
    (*child)->m_onUp = stepUp;
    (*child)->m_onDown = stepDown;
    (*child)->m_onPressPlayButton = sayField;
    (*child)->m_onExit = cbOnClockItemDone;
  }
}
