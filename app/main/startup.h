// Start-up and shutdown of vocamor: brings the system up in its fixed order, runs the main
// cycle under a guard and, on the way out, speaks the shutdown prompts and ends as the exit
// request says (switch off, or one of the two restarts).
#pragma once

#include <functional>

// The board-facing calls start-up needs; the program fills them (boardctl, or a test's fake).
struct StartupBoard {
  std::function<bool()> init;      // brings the board up; false when it failed
  std::function<void()> powerOff;  // switches the device off; does not return on success
  std::function<void()> deinit;    // releases the board after a restart request
  std::function<bool()> pushTime;  // hands the program's clock to the board; false on failure
};

// Whether "/Internal Card/RUNTIME/defreset.bin" exists (any content, even empty).
bool factory_reset_requested();

// The minimal resource set: keyboard, key clicks, tick and the board. False when the board
// could not be started.
bool init_resources(const StartupBoard& board);

// Runs the main cycle; an exception in it is logged and turned into a restart request.
void RunMainCycleWithSeh();

// The whole program; returns the process exit code when it does not end the process itself.
int vocamor_main(const StartupBoard& board);
