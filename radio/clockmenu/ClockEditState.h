// What the time-and-date and alarm submenus edit while one of them is open: copies of the
// alarm and of the clock that reach the system when the submenu is left. An item left with
// Left was answered "done", so what it holds then is confirmed and survives a later Stop.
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

// The edited values and their flags.
struct ClockEdits {
  AlarmSetting alarm{};
  ClockDateTime dateTime{};
  uint8_t changed = 0;
  uint8_t valid = 0;
};

struct ClockEditState : ClockEdits {
  bool cancelled = false;
  // The edits as the last item left with Left had them.
  ClockEdits confirmed{};
};

// The one state of the menus (main thread only).
ClockEditState& clock_edit_state();

// Fills the state afresh: the stored alarm, the local date and time, nothing changed, both
// set, not cancelled.
void clock_edit_begin();

// The submenus' on-enter (fills the state; true) and on-cancel callbacks. A cancel drops the
// edits not confirmed; the submenu's exit then applies the confirmed ones, if any.
bool cbOnEnterClockMenu(int context, void* object, MenuElement* element);
void cbOnCancelClockMenu(int context, void* object, int reason);

// The items' on-exit: the item was left with Left, which the menu answers "done".
void cbOnClockItemDone(int context, void* object, MenuElement* element);
