// Runs a program (a build script) from a test with changed environment and waits for it; its
// output goes to the test's output.
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

// The exit status of `argv`, found on the PATH, run with the environment changed by `env`:
// "NAME=value" sets a variable, "NAME" removes it. -1 when it could not run or was killed.
inline int runCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env = {})
{
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string current = *entry;
    bool replaced = false;
    for (const std::string& change : env) {
      const std::string name = change.substr(0, change.find('='));
      replaced = replaced || current.rfind(name + "=", 0) == 0;
    }
    if (!replaced)
      environment.push_back(current);
  }
  for (const std::string& change : env)
    if (change.find('=') != std::string::npos)
      environment.push_back(change);

  std::vector<char*> args;
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : environment)
    envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);

  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) != 0)
    return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}
