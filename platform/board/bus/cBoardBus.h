// The simulated board bus: while it lives, "GPI1:", "I2C1:" and "LDC1:" open its GPIO lines,
// its I2C bus and its LRADC. Tests and the simulator reach the models through it to set
// inputs, attach chips, read what was sent and switch faults on.
#pragma once

#include "platform/board/bus/cGpioModel.h"
#include "platform/board/bus/cI2CBusModel.h"
#include "platform/board/bus/cLradcModel.h"

#include <memory>

class cBoardBus {
public:
  // Registers the three devices.
  cBoardBus();
  // Makes the names unknown again (handles already open keep their models).
  ~cBoardBus();
  cBoardBus(const cBoardBus&) = delete;
  cBoardBus& operator=(const cBoardBus&) = delete;

  // The GPIO lines behind "GPI1:".
  cGpioModel& gpio() { return *m_gpio; }
  // The I2C bus behind "I2C1:", where chip models are attached.
  cI2CBusModel& i2c() { return *m_i2c; }
  // The LRADC behind "LDC1:".
  cLradcModel& lradc() { return *m_lradc; }

  // Takes the named bus mutex "SOFTWARE/VOCAMOR/I2C" on a thread that ends holding it, so the
  // next taker sees an abandoned owner. False when the thread could not be run to its end.
  static bool abandonBusOwner();

private:
  const std::shared_ptr<cGpioModel> m_gpio = std::make_shared<cGpioModel>();
  const std::shared_ptr<cI2CBusModel> m_i2c = std::make_shared<cI2CBusModel>();
  const std::shared_ptr<cLradcModel> m_lradc = std::make_shared<cLradcModel>();
};
