// The log-level item: Play says the program's log threshold, the steps move it between 0 and 4
// and hand it to the board library and to "loglevel.txt". Level 5 comes only from that file.
#include "app/service/service_actions.h"

#include "app/bridge/cBoardCtl.h"
#include "app/log/sdlog.h"
#include "app/log/sdlog_level.h"
#include "sound/messages/playmsg.h"

#include <iterator>

namespace {

constexpr int kLowestStep = 0;
constexpr int kHighestStep = 4;

constexpr const char* kLevelMessages[] = {"MSGID_DEBUGLEVEL0", "MSGID_DEBUGLEVEL1", "MSGID_DEBUGLEVEL2",
                                          "MSGID_DEBUGLEVEL3", "MSGID_DEBUGLEVEL4", "MSGID_DEBUGLEVEL5"};

void applyLevel(int level)
{
  sdlog_set_level(level);
  cBoardCtl::getInstance(true).setLogLevel(level);
  sdlog_write_level();
}

}  // namespace

bool DebugLevelAction(int, void*)
{
  const int level = sdlog_get_level();
  if (level >= 0 && level < int(std::size(kLevelMessages))) SayMessageOrSignal(kLevelMessages[level], true);
  return true;
}

void DebugLevelUpAction(int context, void* object)
{
  const int level = sdlog_get_level();
  if (level < kHighestStep) applyLevel(level + 1);
  DebugLevelAction(context, object);
}

void DebugLevelDownAction(int context, void* object)
{
  const int level = sdlog_get_level();
  if (level > kLowestStep) applyLevel(level - 1);
  DebugLevelAction(context, object);
}
