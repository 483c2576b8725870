// Runs the system's unzip tool on archives that the tests made, as an independent reader.
#pragma once

#include <cstdio>
#include <string>

// The standard output of "unzip <arguments>"; its exit status goes to `status`.
inline std::string unzip_tool(const std::string& arguments, int* status)
{
  std::string output;
  *status = -1;
  FILE* pipe = ::popen(("unzip " + arguments).c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
  *status = ::pclose(pipe);
  return output;
}

// The archive's host path quoted for the shell.
inline std::string shell_quoted(const std::string& path)
{
  return "'" + path + "'";
}
