#include "radio/clockmenu/ClockEditState.h"

#include "radio/clock/alarm_setting.h"

ClockEditState& clock_edit_state()
{
  static ClockEditState state;
  return state;
}

void clock_edit_begin()
{
  ClockEditState& state = clock_edit_state();
  state.alarm = ReadAlarmSetting();
  GetLocalDateTime(state.dateTime);
  state.changed = 0;
  state.valid = kClockDateSet | kClockTimeSet;
  state.cancelled = false;
}

bool cbOnEnterClockMenu(int, void*, MenuElement*)
{
  clock_edit_begin();
  return true;
}

void cbOnCancelClockMenu(int, void*, int)
{
  clock_edit_state().cancelled = true;
}
