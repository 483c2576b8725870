/*
 * Turns requests to reboot, restart or cut the power into exit codes of this process. A reboot
 * request only sets an atomic flag, which is read when the program later ends itself with code 0.
 * Starting one of two known programs exits at once, and other start requests return with an error.
 */
#include "platform/system/system.h"

#include "platform/wince/lasterror.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

constexpr int kExitRestartThroughStartup = 1;
constexpr int kExitRestartProgram = 2;
constexpr int kExitPowerOff = 3;

std::atomic<bool> g_rebootRequested{false};

// The program name in the form the comparisons below use: lower case, "\" separators.
std::wstring normalisedProgram(const wchar_t* file)
{
  std::wstring name(file);
  for (wchar_t& c : name) {
    if (c == L'/') c = L'\\';
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return name;
}

}  // namespace

BOOL KernelIoControl(DWORD ioControlCode, void*, DWORD, void*, DWORD, DWORD* bytesReturned)
{
  if (ioControlCode != IOCTL_HAL_REBOOT) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  g_rebootRequested.store(true);
  if (bytesReturned != nullptr) *bytesReturned = 0;
  return TRUE;
}

bool system_reboot_requested()
{
  return g_rebootRequested.load();
}

BOOL ShellExecuteEx(SHELLEXECUTEINFO* info)
{
  if (info == nullptr || info->lpFile == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The whole path has to match after normalising, so startup.exe in another directory is not a
  // restart.
  const std::wstring program = normalisedProgram(info->lpFile);
  if (program == L"startup.exe") std::exit(kExitRestartThroughStartup);
  if (program == L"\\internal card\\bin\\vocamor.exe") std::exit(kExitRestartProgram);
  info->hProcess = nullptr;
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

void system_power_off()
{
  // _exit runs no exit handlers or static destructors and leaves C streams unflushed, so they are
  // flushed first.
  std::fflush(nullptr);
  ::_exit(kExitPowerOff);
}

void system_end_process(int exitCode)
{
  // Only code 0 is replaced; a failure code passes through even after a reboot request.
  std::exit(exitCode == 0 && system_reboot_requested() ? kExitRestartThroughStartup : exitCode);
}
