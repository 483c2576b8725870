/*
 * Connects the clock to the keyboard, report and menu services, and at start-up chooses between
 * ringing a missed alarm and arming the next.
 */
#include "radio/clock/clock_install.h"

#include "app/keyboard/keyboard_hooks.h"
#include "radio/clock/clock_alarm.h"
#include "radio/clockmenu/clock_menus.h"
#include "sound/messages/aloud_clock.h"

void clockInstallServices()
{
  // Both hook sets are copied, changed and installed again, which keeps their other entries.
  KeyboardHooks keys = keyboard_hooks();
  keys.ringAlarm = OnAlarmEvent;
  keyboard_hooks_install(std::move(keys));
  ClockReportHooks reports = clock_report_hooks().get();
  reports.workingAlarm = [] { return &clock_edit_state().alarm; };
  clock_report_hooks().install(std::move(reports));
  clockInstallMenus();
}

void clockRingMissedAlarm()
{
  // A ring ends by arming the next alarm itself.
  if (CheckAlarmAfterSysStart())
    OnAlarmEvent(0);
  else
    ArmAlarmAfterSysStart();
}
