// The exit request of the program: the main cycle runs while it is 0; its value on the way
// out chooses between switching the device off and the two restarts.
#pragma once

#include <atomic>

enum eCloseApp {
  eCloseAppCmdNone = 0,
  eCloseAppCmdStartup = 1,        // restart through "startup.exe"
  eCloseAppCmdRestart = 2,        // restart vocamor itself
  eCloseAppCmdStsemSutdown = 3,   // switch the device off
};

// Written by the main cycle, the exception guard, the factory reset and the firmware update;
// it lives below them all so that the service actions can set it.
extern std::atomic<int> eCloseAppCmd;
