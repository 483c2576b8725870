/*
 * Checks that registry values pass between two processes on one device root: this test and the
 * probe program it starts. Each test creates its temporary root first, and the probe inherits the
 * environment, where VOCAMOR_ROOT names the root. One test writes here and compares what the probe
 * prints; the other lets the probe write and reads the values here.
 */
#include "platform/registry/registry.h"
#include "platform/registry/tests/registry_values.h"
#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/build_paths.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct ProbeRun {
  // Stays -1 when the probe could not be started or did not exit normally, a value that no real
  // exit status (0 to 255) can have.
  int exitCode = -1;
  std::string output;
};

// Runs the probe program (a new process on the same device root) and collects its output.
ProbeRun runProbe(std::vector<std::string> arguments)
{
  arguments.insert(arguments.begin(), build_paths::buildPath("REGISTRY_PROBE").c_str());
  // The pointers lead into the strings of `arguments`, so that vector must not change from here
  // until the spawn. The list ends with a null, as posix_spawn requires.
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  int pipeEnds[2];
  ProbeRun run;
  if (pipe(pipeEnds) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, build_paths::buildPath("REGISTRY_PROBE").c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to close its own write end before reading; otherwise read never reports the end
  // of the output and the loop hangs.
  close(pipeEnds[1]);
  char buffer[256];
  ssize_t n = 0;
  while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, static_cast<size_t>(n));
  close(pipeEnds[0]);
  int status = 0;
  // Waiting comes after the pipe is drained, because a child blocked on a full pipe would never
  // exit.
  if (spawned == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

const char kKey[] = "SOFTWARE\\VOCAMOR\\ESP8266\\Firmware";
const wchar_t kWideKey[] = L"SOFTWARE\\VOCAMOR\\ESP8266\\Firmware";

TEST(RegistryAcrossProcesses, ValuesWrittenHereAreReadByANewProcess)
{
  cTempDeviceRoot root;
  ASSERT_EQ(regtest::setDword(HKEY_LOCAL_MACHINE, kWideKey, L"CurrentVersion", 0x1234), ERROR_SUCCESS);
  ASSERT_EQ(regtest::setString(HKEY_LOCAL_MACHINE, kWideKey, L"FlashError", L"ошибка прошивки"), ERROR_SUCCESS);

  struct Case {
    const char* name;
    const char* expected;
  };
  // 0x1234 is printed in decimal as 4660. "flasherror" finds FlashError, since names ignore case.
  // TargetVersion was never written and gives code 2, ERROR_FILE_NOT_FOUND, while the probe still
  // exits with 0.
  const Case cases[] = {
      {"CurrentVersion", "dword:4660\n"},
      {"flasherror", "sz:ошибка прошивки\n"},
      {"TargetVersion", "error:2\n"},
  };
  for (const Case& c : cases) {
    const ProbeRun run = runProbe({"get", kKey, c.name});
    EXPECT_EQ(run.exitCode, 0) << c.name;
    EXPECT_EQ(run.output, c.expected) << c.name;
  }
}

TEST(RegistryAcrossProcesses, ValuesWrittenByAnotherProcessAreReadHere)
{
  cTempDeviceRoot root;
  ASSERT_EQ(regtest::setDword(HKEY_LOCAL_MACHINE, kWideKey, L"FlashState", 1), ERROR_SUCCESS);
  // Loads the value here first, so that the 2 read later shows that the change made by the probe
  // is noticed.
  ASSERT_EQ(regtest::getDword(HKEY_LOCAL_MACHINE, kWideKey, L"FlashState", 0), 1u);

  ASSERT_EQ(runProbe({"set-dword", kKey, "FlashState", "2"}).exitCode, 0);
  ASSERT_EQ(runProbe({"set-sz", kKey, "Boot", "\\Internal Card\\ESP8266\\boot_v1.6.bin"}).exitCode, 0);

  EXPECT_EQ(regtest::getDword(HKEY_LOCAL_MACHINE, kWideKey, L"FlashState", 0), 2u);
  EXPECT_EQ(regtest::getString(HKEY_LOCAL_MACHINE, kWideKey, L"Boot"), L"\\Internal Card\\ESP8266\\boot_v1.6.bin");
}

}  // namespace
