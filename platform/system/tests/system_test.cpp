/*
 * Runs each way of ending the program and compares the exit code, then checks the calls that
 * return to their caller. The ending requests run in the child processes of EXPECT_EXIT, so a
 * reboot flag set there does not reach the test process. The last test relies on this, as it
 * expects the flag to be clear at its start.
 */
#include "platform/system/system.h"

#include "platform/wince/lasterror.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

// Comes back only when the file is not one of the known restarts; in an exit case that would fail
// the test, since the child has to end.
void startProgram(const wchar_t* file)
{
  SHELLEXECUTEINFO info{};
  info.cbSize = 60;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = file;
  ShellExecuteEx(&info);
}

void requestReboot()
{
  ASSERT_EQ(KernelIoControl(IOCTL_HAL_REBOOT, nullptr, 0, nullptr, 0, nullptr), TRUE);
}

TEST(SystemEnd, EachRequestEndsTheProcessWithItsExitCode)
{
  struct Case {
    const char* what;
    std::function<void()> request;
    int exitCode;
  };
  const Case cases[] = {
      {"restart through startup.exe", [] { startProgram(L"startup.exe"); }, 1},
      {"restart of vocamor", [] { startProgram(L"\\Internal Card\\bin\\vocamor.exe"); }, 2},
      {"restart of vocamor, other spelling", [] { startProgram(L"/internal card/BIN/Vocamor.exe"); }, 2},
      {"restart after a reboot request",
       [] {
         requestReboot();
         // The start request does not look at the reboot flag, so the code stays 2.
         startProgram(L"\\Internal Card\\bin\\vocamor.exe");
       },
       2},
      {"power removed", [] { system_power_off(); }, 3},
      {"power removed after a reboot request",
       [] {
         requestReboot();
         system_power_off();
       },
       3},
      {"power removed on another thread",
       [] {
         // The process ends from the worker thread, before join can return.
         std::thread([] { system_power_off(); }).join();
       },
       3},
      {"plain end", [] { system_end_process(0); }, 0},
      {"end after a reboot request starts the device again",
       [] {
         requestReboot();
         system_end_process(0);
       },
       1},
      {"end after a failed wipe and a reboot request",
       [] {
         requestReboot();
         // Code 1 is passed on as it is; it equals the code that 0 would have become here.
         system_end_process(1);
       },
       1},
  };
  for (const Case& c : cases) {
    // The empty pattern accepts whatever the child writes to stderr; only the exit code decides.
    EXPECT_EXIT(c.request(), ::testing::ExitedWithCode(c.exitCode), "") << c.what;
  }
}

TEST(SystemEnd, OtherProgramsAreNotStartedAndTheProcessGoesOn)
{
  SHELLEXECUTEINFO info{};
  info.cbSize = 60;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = L"\\Internal Card\\bin\\cemon.wce6.ARM4.exe";
  // Clears the last error so that the check below cannot pass on an older value.
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(ShellExecuteEx(&info), FALSE);
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  EXPECT_EQ(info.hProcess, nullptr);

  info.lpFile = L"\\External Card\\startup.exe";
  EXPECT_EQ(ShellExecuteEx(&info), FALSE) << "only the program's own restarts are honoured";

  info.lpFile = nullptr;
  EXPECT_EQ(ShellExecuteEx(&info), FALSE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ShellExecuteEx(nullptr), FALSE);
}

TEST(SystemEnd, OnlyTheRebootCodeIsKnownAndItIsRecorded)
{
  // Has to come before any successful request in this process, because nothing resets the flag.
  EXPECT_FALSE(system_reboot_requested());
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(KernelIoControl(0x01010001, nullptr, 0, nullptr, 0, nullptr), FALSE);
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  EXPECT_FALSE(system_reboot_requested());

  // Starts at a value other than 0 to show that the call writes it.
  DWORD returned = 99;
  EXPECT_EQ(KernelIoControl(IOCTL_HAL_REBOOT, nullptr, 0, nullptr, 0, &returned), TRUE);
  EXPECT_EQ(returned, 0u);
  EXPECT_TRUE(system_reboot_requested());
}

}  // namespace
