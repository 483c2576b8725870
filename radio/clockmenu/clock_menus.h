// The settings menu's clock submenus: "MSGID_SET_TIME" steps the minute, hour, day, month and
// year of the clock; "MSGID_SET_ALARM" the alarm's on/off state, minute, hour and melody.
// Nothing reaches the clock or the alarm setting before the submenu is left; Stop keeps only
// what an item already confirmed with "done".
#pragma once

#include "app/menus/MenuElement.h"
#include "radio/clockmenu/ClockEditState.h"

// Context bits of the fields' steps.
constexpr int kClockStepByFive = 0x4000;
constexpr int kClockFieldMask = 0xFFF;

// Date and time fields of the time-and-date submenu.
enum eClockField {
  eClockFieldYear = 0,
  eClockFieldMonth = 1,
  eClockFieldDay = 2,
  eClockFieldHour = 3,
  eClockFieldMinute = 4,
};

// Alarm fields of the alarm submenu.
enum eAlarmField {
  eAlarmFieldHour = 0,
  eAlarmFieldMinute = 1,
};

// Fills the callbacks of both submenus and their items in the settings tree.
void clockInstallMenus();

// Fills the callbacks of one submenu and its items (the tree's or a test's).
void clockFillTimeMenu(MenuElement& submenu);
void clockFillAlarmMenu(MenuElement& submenu);

// One step (+1 or -1; by 5 when the context has kClockStepByFive) of the edited field, with
// wrap-around; the new value is spoken.
void StepDateTimeField(int direction, int context);
void StepAlarmField(int direction, int context);

// Leaving the submenus (by Left, or by Stop after confirmed edits): the edits are applied and
// the result announced.
void cbOnSetTimeExit(int context, void* object, MenuElement* element);
void cbOnSetAlarmExit(int context, void* object, MenuElement* element);

// Whether the edited alarm may be enabled: the edited clock time is set and the alarm's time
// valid; otherwise the alarm is switched off and the reason said.
bool CheckAlarmTimeSet();

// "Alarm will be on" (after CheckAlarmTimeSet) or "will be off".
void SayAlarmWillBe();

// Steps the melody (-1, +1, 0 stays), says its number and plays it until the user leaves:
// 1 by Stop, Left or Play, 0 when it could not be played.
int ChooseAlarmMelody(int direction);
