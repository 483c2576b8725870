/*
 * Passes the arguments without the program name to say_parse, answers bad lines and help itself,
 * and otherwise exits with say_run's code.
 */
#include "tools/sapvox-say/sapvox_say.h"

#include <cstdio>

int main(int argc, char** argv)
{
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  sSayOptions options;
  std::string error;
  if (!say_parse(arguments, options, error)) {
    std::fprintf(stderr, "sapvox-say: %s\n%s", error.c_str(), say_usage());
    return eSayUsage;
  }
  if (options.help) {
    std::fputs(say_usage(), stdout);
    return eSayOk;
  }
  return say_run(options, stdout, stderr);
}
