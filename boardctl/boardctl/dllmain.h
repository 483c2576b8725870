// The library's load and unload. Process attach opens the GPIO driver and makes the codec's
// jack events and the I2C bus mutex; detach closes them. On this host boardctl is mapped with
// the process, before the board's devices exist (the simulator registers them in the same
// process), so the attach runs on first need: user_init, or a loader calling DllMain.
#pragma once

#include "boardctl/boardctl/boardctl.h"
#include "platform/wince/wintypes.h"

constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;

extern "C" {
// The library entry: false refuses a process attach (GPIO driver, jack events or bus mutex
// missing); every other call answers true.
BOARDCTL_EXPORT BOOL DllMain(HANDLE module, DWORD reason, LPVOID reserved);
}

// Runs the process attach unless an earlier one succeeded (a repeated attach changes
// nothing); whether the library is loaded.
bool boardctl_load();
