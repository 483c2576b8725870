/*
 * Wraps boardctl's calls as the callables of a StartupBoard, turning its result 1 into true, and
 * passes its log lines with their level to the program's log.
 */
#include "app/vocamor/board_calls.h"

#include "app/log/sdlog.h"
#include "boardctl/boardctl/boardctl.h"

namespace {

constexpr int kBoardLogLevel = 2;

void boardLogSink(int level, const char* line)
{
  sdlog_message("boardctl[%d]: %s", level, line);
}

}  // namespace

StartupBoard boardctl_startup_board(void (*callback)(int operation, int data))
{
  return StartupBoard{
      [callback] { return user_init(callback, boardLogSink, kBoardLogLevel) == 1; },
      [] { power_off(); },
      [] { user_deinit(); },
      [] { return user_pushtime() == 1; },
  };
}
