// The power monitor: the thread "boardctl:pwrmon" keeps the 32-bit power status word from the
// microcontroller's power byte, the system's USB supply state and the battery measurement
// (the gauge on kind 320, the LRADC elsewhere), and posts MESSAGE_PWR when its flags change.
// Its start-up also starts the device thread "boardctl:dev" of the disk detection; both run
// until user_deinit stops them.
#pragma once

#include "platform/wince/wintypes.h"

#include <cstdint>

// Bits of the power status word.
constexpr DWORD PWR_BATTERY_CRITICAL = 0x01;
constexpr DWORD PWR_BATTERY_LOW = 0x02;
constexpr DWORD PWR_CHARGER = 0x04;        // microcontroller power byte bit 0
constexpr DWORD PWR_USB = 0x08;            // the system reports its AC line online
constexpr DWORD PWR_CHARGING = 0x10;       // microcontroller power byte bit 1
constexpr DWORD PWR_CHARGER_KNOWN = 0x20;  // bits 5 and 6: the power byte was applied
constexpr DWORD PWR_CHARGING_KNOWN = 0x40;
constexpr DWORD PWR_USB_KNOWN = 0x80;      // the USB state was read (always, from start-up)
constexpr DWORD PWR_CHARGE_VALID = 0x100;  // bits 9-15 hold the charge percent
constexpr DWORD PWR_FLAGS_MASK = 0x1F;     // the bits whose changes are reported

// The restore callback (called with an event value; 2 re-applies the audio routing) and the
// device callback (present flag, device or notification name) of power_monitor_init.
using POWER_RESTORE_CALLBACK = void (*)(int eventValue);
using DEVICE_CALLBACK = void (*)(BOOL present, LPCWSTR name);

// Starts the monitor and device threads once per process and registers the monitor's queue
// for every interface class the registry lists under HKLM
// "SYSTEM\CurrentControlSet\Control\Power\Interfaces" (at most 64), so that devices
// leaving reach the device callback; false when a monitor already ran (that one is told to
// end) or something could not be made. The device callback is the disk detection's
// dev_callback, which its device thread calls itself.
bool power_monitor_init(POWER_RESTORE_CALLBACK restore, DEVICE_CALLBACK device);

// Stops the queue's registrations, ends the monitor and device threads this process started
// and waits for them (bounded), so nothing posts to the event queue or reports a device after
// the library's shutdown; then a later power_monitor_init starts afresh. Nothing when none
// runs.
void power_monitor_stop();

// Whether the system reports its AC line (the USB supply) online.
bool power_ac_line_online();

// A copy of the status word taken under its mutex; 0 before the monitor exists.
DWORD GetPowerStatusWord();

// The restore callback given to power_monitor_init (null before): the sleep re-applies the
// audio routing through it after a wake-up.
POWER_RESTORE_CALLBACK power_monitor_restore_callback();

// Marks the monitor sleeping during power_sleep (the device thread's USB poll pauses).
void SetPowerMonitorSleeping(bool sleeping);
bool IsPowerMonitorSleeping();

// Makes the legacy voltage filter start afresh (after a sleep).
void ResetLegacyBatteryFilter();

// The LRADC calibration in force (from user_ini.bin, or the defaults 2815 and 1991).
uint16_t power_monitor_adc_high();
uint16_t power_monitor_adc_low();
