/*
 * Converts between the alarm record and its stored word without judging the bytes: hour 24 reads
 * back as 24, so users of ReadAlarmSetting ask IsAlarmValid first.
 */
#include "radio/clock/alarm_setting.h"

#include "app/settings/cSettingsRuntime.h"

AlarmSetting AlarmFromWord(uint32_t word)
{
  return AlarmSetting{static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>((word >> 8) & 0xFF),
                      static_cast<uint8_t>((word >> 16) & 0xFF), static_cast<uint8_t>((word >> 24) & 0xFF)};
}

uint32_t AlarmToWord(const AlarmSetting& alarm)
{
  // For example 07:05, enabled, melody 2 becomes 0x02010507; each byte is widened before its
  // shift.
  return uint32_t{alarm.hour} | uint32_t{alarm.minute} << 8 | uint32_t{alarm.enabled} << 16 |
         uint32_t{alarm.melody} << 24;
}

bool IsAlarmValid(const AlarmSetting& alarm)
{
  return alarm.hour < 24 && alarm.minute < 60;
}

AlarmSetting ReadAlarmSetting()
{
  return AlarmFromWord(cSettingsRuntime::getInstance(true)->getAlarm());
}

void StoreAlarmSetting(const AlarmSetting& alarm)
{
  cSettingsRuntime::getInstance(true)->setAlarm(AlarmToWord(alarm));
}
