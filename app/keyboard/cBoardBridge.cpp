/*
 * Keeps the current bridge in one atomic pointer; installing null selects g_noBoard, so
 * board_bridge() can always dereference.
 */
#include "app/keyboard/cBoardBridge.h"

#include <atomic>

namespace {

cNoBoardBridge g_noBoard;
std::atomic<cBoardBridge*> g_bridge{&g_noBoard};

}  // namespace

void board_bridge_install(cBoardBridge* bridge)
{
  g_bridge.store(bridge ? bridge : &g_noBoard);
}

cBoardBridge& board_bridge()
{
  return *g_bridge.load();
}
