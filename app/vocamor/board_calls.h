// The device's board for start-up: boardctl's calls, kept apart from the application headers
// that name the callback operations themselves.
#pragma once

#include "app/main/startup.h"

// The board through boardctl, reporting its events to `callback`.
StartupBoard boardctl_startup_board(void (*callback)(int operation, int data));
