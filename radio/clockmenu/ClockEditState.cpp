/*
 * Keeps the one editing state both clock submenus share. Entering fills it from the stored alarm
 * and the local clock, each item left with "done" copies the edits to the confirmed set, and a
 * cancel copies that set back.
 */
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
  state.confirmed = static_cast<const ClockEdits&>(state);
}

bool cbOnEnterClockMenu(int, void*, MenuElement*)
{
  clock_edit_begin();
  return true;
}

void cbOnCancelClockMenu(int, void*, int)
{
  ClockEditState& state = clock_edit_state();
  static_cast<ClockEdits&>(state) = state.confirmed;
  // Read after the restore, so it tests the confirmed flags: one confirmed change is enough for
  // the submenu's exit to apply it.
  state.cancelled = state.changed == 0;
}

void cbOnClockItemDone(int, void*, MenuElement*)
{
  ClockEditState& state = clock_edit_state();
  state.confirmed = static_cast<const ClockEdits&>(state);
}
