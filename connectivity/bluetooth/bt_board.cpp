#include "connectivity/bluetooth/bt_board.h"

#include "app/keyboard/cBoardBridge.h"
#include "boardctl/boardctl/boardctl.h"

namespace {

// These three calls go to boardctl directly, not through the bridge's worker.
class cBoardctlBt : public cBtBoard {
public:
  int boardKind() override { return board_bridge().boardKind(); }
  bool btPowerOn() override { return bt_PowerOn() != 0; }
  void btPowerOff() override { bt_PowerOff(); }
  void setMuteSpk(bool mute) override { audio_SetMuteSpk(mute ? 1 : 0); }
};

}  // namespace

cBtBoard& bt_board()
{
  static cBoardctlBt board;
  return board;
}
