// The daily alarm as the setting "alarm" keeps it: one unsigned word, byte 0 the hour, byte 1
// the minute, byte 2 the enabled flag, byte 3 the melody 0..3 (0 when unset).
#pragma once

#include "sound/messages/aloud_clock.h"

#include <cstdint>

// The four bytes of the stored word.
AlarmSetting AlarmFromWord(uint32_t word);
uint32_t AlarmToWord(const AlarmSetting& alarm);

// Hour below 24 and minute below 60.
bool IsAlarmValid(const AlarmSetting& alarm);

// The stored alarm, and storing one (no flush, as the settings menu commits).
AlarmSetting ReadAlarmSetting();
void StoreAlarmSetting(const AlarmSetting& alarm);
