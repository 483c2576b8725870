// The state boardctl's bring-up shares with the callback thread, the microcontroller link
// and the power code: the user callback, the mutex that holds callbacks back during the
// bring-up and a sleep, the event every microcontroller message sets, and the flags.
#pragma once

#include "boardctl/clb/user_clb.h"
#include "platform/wince/wintypes.h"

#include <atomic>
#include <cstdint>

// Set only at the end of a successful bring-up; exports that touch the hardware refuse
// while it is clear.
extern std::atomic<bool> g_bInitialized;

// Logs the refusal (text takes the export's name) of an export called before the bring-up
// finished; whether it refused.
bool board_refused(const char* prefix, const char* name, const char* text = "%s- boardctl not init return false");

// Set by the shutdown; the callback thread ends when it sees it.
extern std::atomic<bool> g_bDeinit;

// The application's callback; null while none is set.
extern std::atomic<USER_CLB> g_userClb;

// Held by the bring-up, by the callback thread for one message and by a sleep.
extern std::atomic<HANDLE> hUserMutex;

// Auto-reset; set whenever the microcontroller link delivers a message.
extern std::atomic<HANDLE> hSTM32RcvEvent;

// Set while the board sleeps: the callback thread waits on hSleepExitEvent before the next
// message.
extern std::atomic<bool> g_bSleep;

// Made by the callback thread; the sleep code sets it after the wake-up.
extern std::atomic<HANDLE> hSleepExitEvent;

// The named event the callback thread sets when a power byte came; the power monitor waits
// on it.
constexpr const wchar_t* kPowerByteEventName = L"SOFTWARE/PMTestPrograms/PMMON/MAX8903";

// The last power byte of the microcontroller (bit 0 charger present, bit 1 charging),
// written by the callback thread for the power monitor.
extern std::atomic<uint16_t> g_stm32PowerByte;
