// What the fuzz targets share: a broken invariant aborts, so that libFuzzer and the seed
// runner report it, and the program log stays quiet while inputs run.
#pragma once

#include "app/log/sdlog.h"

#include <cstdlib>

inline void fuzz_check(bool condition)
{
  if (!condition) std::abort();
}

// Raises the log threshold once, so that parsers' error lines do not flood the run.
inline void fuzz_quiet_log()
{
  static const bool once = [] {
    sdlog_set_level(eLevelAlways);
    return true;
  }();
  (void)once;
}
