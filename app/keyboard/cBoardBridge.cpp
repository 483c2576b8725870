#include "app/keyboard/cBoardBridge.h"

#include <atomic>

namespace {

// Answers like a bridge whose board never started: every request fails at once.
class cNoBoard final : public cBoardBridge {
public:
  int boardKind() override { return 0; }
  bool userSetled(bool) override { return false; }
  bool audioIsPhoneJack() override { return false; }
  bool audioIsLineInJack() override { return false; }
  bool audioSelectOutput(int, bool) override { return false; }
  void UpdateVolumeRegisters() override {}
  DWORD* powerGetstatus(DWORD* status) override
  {
    *status = 0;
    return status;
  }
  bool powerSleep() override { return false; }
  bool powerOff() override { return false; }
};

cNoBoard g_noBoard;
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
