// The daily alarm against the board's hardware alarm: arming it for the next occurrence after
// every change of the alarm or the clock, the check for an alarm missed while the program was
// not running, and what happens when the alarm goes off (ring, snooze, re-arm).
#pragma once

#include "radio/clock/ClockDateTime.h"

// Arms the board's alarm at the record's hour and minute, or clears it for null; the board's
// answer (only logged by the callers).
bool SetupHardwareAlarm(const ClockDateTime* next);

// Clears the hardware alarm and arms it for the next occurrence of the stored alarm when the
// clock and the alarm are valid and it is enabled. With announce, says when it will fire or
// why it will not.
void ApplyAlarmSetting(bool announce);

// True when the enabled alarm's time passed at most 5 minutes ago (modulo a day); called once
// at start-up.
bool CheckAlarmAfterSysStart();

// Arms the board for the next occurrence of the enabled alarm when the clock is set; nothing
// is said. The board keeps no alarm over a restart of the program, so start-up calls it when
// no missed alarm rang.
void ArmAlarmAfterSysStart();

// The alarm went off: from the board's event (1) or missed at start-up (0). Rings it; a snooze
// arms the board 5 minutes on, a stop re-arms the next occurrence.
void OnAlarmEvent(int fromEvent);
