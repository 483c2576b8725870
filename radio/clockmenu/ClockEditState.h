// What the time-and-date and alarm submenus edit while one of them is open: copies of the
// alarm and of the clock that reach the system only when the submenu is left normally.
#pragma once

#include "app/menus/MenuElement.h"
#include "radio/clock/ClockDateTime.h"
#include "sound/messages/aloud_clock.h"

#include <cstdint>

// Changed flags.
constexpr uint8_t kClockTimeChanged = 1;
constexpr uint8_t kClockDateChanged = 2;
constexpr uint8_t kClockAlarmChanged = 4;
// Valid flags.
constexpr uint8_t kClockDateSet = 1;
constexpr uint8_t kClockTimeSet = 2;

struct ClockEditState {
  AlarmSetting alarm{};
  ClockDateTime dateTime{};
  uint8_t changed = 0;
  uint8_t valid = 0;
  bool cancelled = false;
};

// The one state of the menus (main thread only).
ClockEditState& clock_edit_state();

// Fills the state afresh: the stored alarm, the local date and time, nothing changed, both
// set, not cancelled.
void clock_edit_begin();

// The submenus' on-enter (fills the state; true) and on-cancel (drops the edits) callbacks.
bool cbOnEnterClockMenu(int context, void* object, MenuElement* element);
void cbOnCancelClockMenu(int context, void* object, int reason);
