// The link to the board's housekeeping microcontroller on "COM5:": a small framed protocol
// (start 0x01, length, command, data, XOR checksum) for the keys, the clock, the alarm, the
// LED, the charger state, sleep, power off and the USB host supply, and the hardware kind
// the microcontroller reports.
#pragma once

#include "platform/wince/systime.h"
#include "platform/wince/wintypes.h"

#include <cstdint>

// Told of every message the microcontroller sends: its code and data word (key word, power
// byte; 0 for the time, whose record stm32TimeRecord gives).
using STM32_CALLBACK = void (*)(DWORD code, DWORD data);

// Command and message codes.
constexpr uint8_t STM32_PING = 0;
constexpr uint8_t STM32_ACK = 1;
constexpr uint8_t STM32_KEY = 2;
constexpr uint8_t STM32_GET_TIME = 4;
constexpr uint8_t STM32_TIME = 5;
constexpr uint8_t STM32_PUSH_TIME = 6;
constexpr uint8_t STM32_SLEEP = 8;
constexpr uint8_t STM32_POWER_OFF = 10;
constexpr uint8_t STM32_SET_ALARM = 12;
constexpr uint8_t STM32_CLEAR_ALARM = 14;
constexpr uint8_t STM32_ALARM = 16;
constexpr uint8_t STM32_LED = 21;
constexpr uint8_t STM32_POWER_STATUS = 22;
constexpr uint8_t STM32_ID_BLOCK = 24;
constexpr uint8_t STM32_HARDWARE = 25;
constexpr uint8_t COMMAND_SETUSBHOST = 32;

// Hardware kinds with their own wiring or parts: kind 230 has its own pins and leaves the
// USB host supply to the microcontroller; kind 320 carries the gauge and Bluetooth.
constexpr int STM32_KIND_230 = 230;
constexpr int STM32_KIND_320 = 320;

// Length of the identification block.
constexpr int STM32_ID_LENGTH = 13;

// Opens the link, reads the time and the hardware kind; true when open (also when it was).
bool stm32Init(STM32_CALLBACK callback);
// Closes the link and forgets the kind; always 1.
int stm32Deinit();
// The port's data callback: appends to the receive ring and handles every whole frame.
void stm32OnReceive(const BYTE* data, DWORD count);

// Sends the time query; true when written.
bool stm32GetTime();
// Sends the local time and waits up to 5 s for the acknowledgement.
bool stm32PushTime(const SYSTEMTIME& time);
// Sets or clears the alarm and waits up to 5 s for the acknowledgement.
bool stm32SetAlarm(int hour, int minute);
bool stm32ClearAlarm();
// Send-only commands; true when written.
bool stm32SetLed(int led, int status);
bool stm32SetUsbHost(bool on);
bool stm32Sleep();
bool stm32PowerOff();
// Asks for the power byte; false while the kind is 0 or when not written.
bool stm32RequestPowerStatus();
// Reads the 13-character identification block into the buffer: the buffer, or null when it
// did not come within 10 s.
char* stm32ReadId(char* buffer);

// The hardware kind (0, 230, 300 or 320) and firmware version the microcontroller reported.
int stm32HardwareKind();
uint16_t stm32FirmwareVersion();
// The kind a raw board number stands for.
int stm32KindOfRaw(unsigned raw);
// The time record of the last time message.
SYSTEMTIME stm32TimeRecord();
