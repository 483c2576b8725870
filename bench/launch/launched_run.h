// Runs one measured program as a fresh process through the launcher (launch.c), which reports
// its exit code, wall time, own peak resident memory and processor time; the benchmarks that
// compare a conversion with a peer program both ways link bench_launched for the launcher's path.
#pragma once

#include "testsupport/build_paths.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

struct sLaunchedRun {
  bool ok = false;  // started and ended with exit code 0
  double ms = 0;
  double peakMb = 0;
  double cpuMs = 0;  // user and system time of the program and its waited-for children
};

// The program's standard output goes to /dev/null.
inline sLaunchedRun launched_run(const std::vector<std::string>& arguments)
{
  std::vector<char*> argv = {const_cast<char*>(build_paths::buildPath("BENCH_LAUNCHER").c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  sLaunchedRun result;
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, report[1], STDOUT_FILENO);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(report[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; spawned == 0 && (n = read(report[0], buffer, sizeof buffer)) != 0;) {
    if (n > 0)
      text.append(buffer, static_cast<size_t>(n));
    else if (errno != EINTR)
      break;
  }
  close(report[0]);
  if (spawned != 0) return result;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return result;
  }
  int code = -1;
  long peakKb = 0;
  if (std::sscanf(text.c_str(), "%d %lf %ld %lf", &code, &result.ms, &peakKb, &result.cpuMs) != 4) return result;
  result.peakMb = static_cast<double>(peakKb) / 1024;
  result.ok = code == 0;
  return result;
}
