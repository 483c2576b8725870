// The LRADC driver calls the legacy battery monitor uses: open and close the driver, configure
// channels and delay triggers, and read samples. Every control answers whether the driver
// call succeeded.
#pragma once

#include "platform/wince/wintypes.h"

#include <cstdint>

// Opens the LRADC driver by name (e.g. L"LDC1:"); null when it cannot be opened.
HANDLE LRADCOpenHandle(LPCWSTR deviceName);

// Closes a non-null handle; true for a null one.
BOOL LRADCCloseHandle(HANDLE lradc);

// Configures the channel with the two arguments and the number of samples.
BOOL LRADCConfigureChannel(HANDLE lradc, DWORD channel, DWORD a2, DWORD a3, uint8_t samples);

// Channel control 0x2C with its second argument.
BOOL LRADCControl2C(HANDLE lradc, DWORD channel, DWORD value);

// Channel control 0x30.
BOOL LRADCControl30(HANDLE lradc, DWORD channel);

// Sets up a delay trigger with its four arguments.
BOOL LRADCControl34(HANDLE lradc, DWORD trigger, DWORD a2, DWORD a3, DWORD a4, DWORD a5);

// Delay-trigger control 0x38 with its second argument.
BOOL LRADCControl38(HANDLE lradc, DWORD trigger, DWORD value);

// The channel's raw 16-bit sample; 0 when the driver call failed.
uint16_t LRADCGetValue(HANDLE lradc, DWORD channel);

// True when a new sample of the channel is ready.
BOOL LRADCCheckChannel(HANDLE lradc, DWORD channel);

// Control 0x4C; the value travels in the channel field.
BOOL LRADCControl4C(HANDLE lradc, DWORD value);
