/*
 * Prints printf-style messages to stderr when their level is at most the shared atomic one, which
 * starts at 0.
 */
#include "platform/tsdemux/tsdemux.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace TSDemux {

namespace {
std::atomic<int> gLevel{0};
}

void setDebugLevel(int level) { gLevel = level; }

void debugPrint(int level, const char* format, ...) {
  if (level > gLevel.load()) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

}  // namespace TSDemux
