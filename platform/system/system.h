// The end of the program on a Linux host. On the device the program asks the platform for a
// reboot, starts the next program and ends, or the board cuts the power; here each of these
// ends the process with an exit code that the starter (run.sh) acts on:
//
//   request                                             process ends with
//   KernelIoControl(IOCTL_HAL_REBOOT)                   nothing yet: the request is recorded
//   ShellExecuteEx "startup.exe"                        1 at once (run.sh starts vocamor again)
//   ShellExecuteEx "\Internal Card\bin\vocamor.exe"     2 at once (run.sh starts vocamor again)
//   system_power_off (the board removes the power)      3 at once (run.sh stops)
//   system_end_process(code)                            code; 0 after a reboot request gives 1,
//                                                       since the rebooted device starts again
//
// No other program is started: this host runs none of the device's executables.
#pragma once

#include "platform/wince/wintypes.h"

// The platform's reboot request, a code of KernelIoControl.
constexpr DWORD IOCTL_HAL_REBOOT = 0x0101003C;

// Asks the platform for a service. Only IOCTL_HAL_REBOOT is known (no buffers); it is recorded
// and TRUE returned. Other codes give FALSE with ERROR_NOT_SUPPORTED.
BOOL KernelIoControl(DWORD ioControlCode, void* inBuffer, DWORD inSize, void* outBuffer,
                     DWORD outSize, DWORD* bytesReturned);

// Whether a reboot has been requested in this process.
bool system_reboot_requested();

// Asks for the process handle of the started program.
constexpr DWORD SEE_MASK_NOCLOSEPROCESS = 0x00000040;

// The request to start a program; the fields the program fills in.
struct SHELLEXECUTEINFO {
  DWORD cbSize;  // the device's record size (60); not checked
  DWORD fMask;
  const wchar_t* lpVerb;
  const wchar_t* lpFile;
  const wchar_t* lpParameters;
  int nShow;
  HANDLE hProcess;
};

// Starts a program. "startup.exe" and "\Internal Card\bin\vocamor.exe" (either separator,
// any case) end this process with exit code 1 or 2 and do not return; any other program gives
// FALSE with ERROR_NOT_SUPPORTED, a missing record or file name ERROR_INVALID_PARAMETER.
BOOL ShellExecuteEx(SHELLEXECUTEINFO* info);

// The board has removed the power: ends the process at once with exit code 3, from any
// thread. Nothing more runs, as on the device; only the C streams are flushed.
[[noreturn]] void system_power_off();

// Ends the process with the exit code (after a reboot request 0 becomes 1). Static objects are
// destroyed as at the end of main.
[[noreturn]] void system_end_process(int exitCode);
