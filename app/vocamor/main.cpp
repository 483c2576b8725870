// vocamor's entry: sets up the simulated board with its control socket when VOCAMOR_BOARD_SIM
// names a socket path (otherwise boardctl finds the device's own), then runs the program.
#include "app/main/startup.h"
#include "platform/board/control/cSimControlServer.h"
#include "platform/board/sim/cBoardSimulator.h"
#include "platform/system/system.h"

#include <csignal>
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
    // The simulated board must exist before the bridge's worker brings boardctl up.
    simulator = std::make_unique<cBoardSimulator>(simulatedKind());
    control = std::make_unique<cSimControlServer>(*simulator);
    // The board cuts the power once it got the command, as the device does.
    control->setPowerOffHandler([] { system_power_off(); });
    // A terminal front end quits with SIGTERM: as when the board cuts the power, the process
    // ends at once with 3.
    std::signal(SIGTERM, [](int) { std::_Exit(3); });
    if (!simulator->start() || !control->start(socketPath)) {
      std::fprintf(stderr, "vocamor: the board simulator could not start on %s\n", socketPath);
      return 1;
    }
  }
  // A restart ends the process through exit(); the simulator's threads must be gone by then.
  startup_set_host_release([&simulator, &control] {
    if (control) control->stop();
    simulator.reset();
  });
  return vocamor_main();
}
