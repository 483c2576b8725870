#include "app/bridge/battery_gauge.h"

#include "boardctl/MAX17055/battery_state.h"
#include "boardctl/boardctl/boardctl.h"

std::optional<GaugeReading> bridge_read_battery_gauge()
{
  BatteryState state{};
  // The masks the gauge's status word is read with: data not ready, full, empty.
  state.maskNotReady = 1;
  state.maskFull = 128;
  state.maskEmpty = 256;
  if (!getBatteryState(&state)) return std::nullopt;
  return GaugeReading{state.stateOfCharge, static_cast<int>(state.cellVoltage), state.current, state.fstat};
}
