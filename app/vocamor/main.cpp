// vocamor's entry: picks the board (the simulator with its control socket when
// VOCAMOR_BOARD_SIM names a socket path, else the device's own) and runs the program.
#include "app/keyboard/cPlayerEvents.h"
#include "app/vocamor/board_calls.h"
#include "platform/board/control/cSimControlServer.h"
#include "platform/board/sim/cBoardSimulator.h"
#include "platform/system/system.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

int simulatedKind()
{
  const char* kind = std::getenv("VOCAMOR_BOARD_KIND");
  return kind && *kind ? std::atoi(kind) : 320;
}

}  // namespace

int main()
{
  std::unique_ptr<cBoardSimulator> simulator;
  std::unique_ptr<cSimControlServer> control;
  const char* socketPath = std::getenv("VOCAMOR_BOARD_SIM");
  if (socketPath && *socketPath) {
    // The simulated board must exist before boardctl opens its devices.
    simulator = std::make_unique<cBoardSimulator>(simulatedKind());
    control = std::make_unique<cSimControlServer>(*simulator);
    // The board cuts the power once it got the command, as the device does.
    control->setPowerOffHandler([] { system_power_off(); });
    if (!simulator->start() || !control->start(socketPath)) {
      std::fprintf(stderr, "vocamor: the board simulator could not start on %s\n", socketPath);
      return 1;
    }
  }
  StartupBoard board = boardctl_startup_board(user_clb_handler);
  // A restart ends the process through exit(); the simulator's threads must be gone by then.
  board.deinit = [release = board.deinit, &simulator, &control] {
    if (release) release();
    if (control) control->stop();
    simulator.reset();
  };
  return vocamor_main(board);
}
