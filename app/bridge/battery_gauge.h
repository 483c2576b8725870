// The battery gauge of kind-2 boards, read directly from boardctl rather than through the
// bridge's worker: boardctl arbitrates the gauge's bus itself, and the readers (the key waits'
// battery poll and the Sleep key's report) run on the main thread and the play threads.
#pragma once

#include "app/keyboard/keyboard_hooks.h"

#include <optional>

// One reading of the gauge; none when boardctl refuses (no gauge, not initialised, data not
// ready).
std::optional<GaugeReading> bridge_read_battery_gauge();
